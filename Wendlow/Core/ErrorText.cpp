/*
 * Turns a captured exception into what the app reports: checks for unauthorized and not-found API
 * errors, a short type name, a sentence for the person, a one-line log form, and the domain and
 * code of a failure record. Each function rethrows the `exception_ptr` and picks a catch clause by
 * type, so the order of the clauses decides which form wins for an object that matches several.
 * Transport failures take their codes from one shared mapping, so a log line and a failure record
 * give the same number.
 */
#include "Wendlow/Core/ErrorText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {
namespace {

// Uses the demangled name when demangling succeeds and the raw `type.name()` otherwise.
// `__cxa_demangle` allocates with malloc, so the `unique_ptr` frees it with `std::free`.
std::string demangledUnqualified(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : type.name();
  // Drop template arguments, then the namespaces.
  if (auto angle = full.find('<'); angle != std::string::npos) full.erase(angle);
  // For "wendlow::detail::Foo<std::string>", the cut at '<' leaves "wendlow::detail::Foo", and
  // this cut leaves "Foo". Cutting at '<' first keeps a "::" inside the template arguments from
  // being taken as the last one.
  if (auto colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
  return full;
}

// The transport's failures carry the familiar URL-loading codes in logs and failure records.
int urlErrorCode(TransportError::Kind kind) {
  using K = TransportError::Kind;
  // Each named kind returns its own code. `other`, and any value outside the enumeration, falls
  // through to -1.
  switch (kind) {
    case K::notConnected:
      return -1009;
    case K::connectionLost:
      return -1005;
    case K::timedOut:
      return -1001;
    case K::cancelled:
      return -999;
    case K::cannotFindHost:
      return -1003;
    case K::cannotConnectToHost:
      return -1004;
    case K::secureConnectionFailed:
      return -1200;
    case K::badURL:
      return -1000;
    case K::tooManyRedirects:
      return -1007;
    case K::tooLarge:
      return -1103;
    case K::redirectRefused:
      return -1022;
    case K::other:
      break;
  }
  return -1;
}

}  // namespace

// A null pointer means no error. Only a `WLError` of kind unauthorized counts, and any other
// exception gives false.
bool isUnauthorized(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const WLError& e) {
    return e.kind() == WLError::Kind::unauthorized;
  } catch (...) {
    return false;
  }
}

// Only a server-kind `WLError` with status 404 matches. A 404 carried by any other kind or type
// does not.
bool isNotFound(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const WLError& e) {
    return e.kind() == WLError::Kind::server && e.status() == 404;
  } catch (...) {
    return false;
  }
}

// Gives "none" for a null pointer and "UnknownError" for a thrown object that does not derive from
// `std::exception`.
std::string errorTypeName(std::exception_ptr error) {
  if (!error) return "none";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return demangledUnqualified(typeid(e));
  } catch (...) {
    return "UnknownError";
  }
}

// A `LocalizedError`'s own description wins. `what()` is used only when that description is
// missing or empty.
std::string errorLocalizedDescription(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const LocalizedError& e) {
    if (auto d = e.errorDescription(); d && !d->empty()) return *d;
    return dynamic_cast<const std::exception&>(e).what();
  } catch (const DecodeError&) {
    return "The data couldn't be read because it isn't in the correct format.";
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

// A `WLError` kind that the switch does not list gives a bare "WLError". Anything no clause names
// falls back to the type name plus the description: a `std::runtime_error("x")` gives
// "runtime_error: x".
std::string errorLogLine(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const WLError& e) {
    switch (e.kind()) {
      case WLError::Kind::unauthorized:
        return "WLError.unauthorized status=401";
      case WLError::Kind::badResponse:
        return "WLError.badResponse (non-HTTP reply or unparseable URL)";
      case WLError::Kind::server:
        return "WLError.server status=" + std::to_string(e.status()) + " " + e.message();
    }
    return "WLError";
  } catch (const DecodeError& e) {
    return std::string("DecodingError: ") + e.what();
  } catch (const TransportError& e) {
    return "URLError code=" + std::to_string(urlErrorCode(e.kind())) + " " + e.what();
  } catch (const std::system_error& e) {
    return "SystemError code=" + std::to_string(e.code().value()) + " " + e.code().message();
  } catch (...) {
    return errorTypeName(error) + ": " + errorLocalizedDescription(error);
  }
}

// Pairs a domain with a code. For a `WLError` the code is the HTTP status on server errors and the
// kind's enum value otherwise. Transport failures take the mapped URL code, and 0 stands where no
// code applies.
FailureRecords::ErrorIdentity errorIdentity(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const WLError& e) {
    return {"WLError", e.kind() == WLError::Kind::server ? e.status() : static_cast<std::int64_t>(e.kind())};
  } catch (const TransportError& e) {
    return {"URLError", urlErrorCode(e.kind())};
  } catch (const DecodeError&) {
    return {"DecodingError", 0};
  } catch (const std::system_error& e) {
    // Uses the category's own name, such as "generic" or "system", as the domain.
    return {e.code().category().name(), e.code().value()};
  } catch (...) {
    return {errorTypeName(error), 0};
  }
}

// Names the missing launcher and its package only when `UrlOpener` reports that no launcher is
// available. Otherwise the sentence stays general.
std::string openerFailureSentence() {
  if (!UrlOpener::launcherAvailable())
    return "Wendlow could not open the address: the desktop's opener, xdg-open (package xdg-utils), is not "
           "installed.";
  return "Wendlow could not open the address.";
}

}  // namespace wendlow
