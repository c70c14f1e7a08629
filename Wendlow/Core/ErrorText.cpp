#include "Wendlow/Core/ErrorText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {
namespace {

std::string demangledUnqualified(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : type.name();
  // Drop template arguments, then the namespaces.
  if (auto angle = full.find('<'); angle != std::string::npos) full.erase(angle);
  if (auto colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
  return full;
}

}  // namespace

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

std::string errorLocalizedDescription(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const DecodeError& e) {
    return "The data couldn't be read because it isn't in the correct format.";
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

std::string errorLogLine(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const DecodeError& e) {
    return std::string("DecodingError: ") + e.what();
  } catch (const std::system_error& e) {
    return "SystemError code=" + std::to_string(e.code().value()) + " " + e.code().message();
  } catch (...) {
    return errorTypeName(error) + ": " + errorLocalizedDescription(error);
  }
}

FailureRecords::ErrorIdentity errorIdentity(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const DecodeError&) {
    return {"DecodingError", 0};
  } catch (const std::system_error& e) {
    return {e.code().category().name(), e.code().value()};
  } catch (...) {
    return {errorTypeName(error), 0};
  }
}

}  // namespace wendlow
