/*
 * Turns any failure into one sentence a traveler can read. The exception_ptr form rethrows and
 * passes standard exceptions to the reference form. That form tries WLError, TransportError,
 * DecodeError and LocalizedError in that order. It returns a fixed PlainError sentence, or the
 * error's own wording when that reads as prose. Transport failures also ask the network path
 * whether the link is up.
 */
#include "WendlowKit/API/PlainError.h"

#include <algorithm>
#include <cctype>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/NetworkPath.h"

namespace wendlow {

// Upper-case letters, spaces and most punctuation make text prose: "trip_not_found" gives false
// and "Trip not found." gives true.
bool PlainError::readsAsProse(std::string_view text) {
  if (text.empty()) return false;
  return !std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
  });
}

// Matching is on the lowered text, so "The operation couldn't be completed" matches "the operation
// couldn".
bool PlainError::looksTechnical(std::string_view text) {
  std::string lowered = text::lower(text);
  for (std::string_view fragment : {"nserror", "nsurl", "urlerror", "error domain", "the operation couldn"})
    if (lowered.find(fragment) != std::string::npos) return true;
  return false;
}

namespace {

std::string transportSentence(TransportError::Kind kind, const NetworkPath& network) {
  using Kind = TransportError::Kind;
  // satisfied() may be unknown (nullopt); comparing with true or false holds only when a value is
  // known.
  const std::optional<bool> up = network.satisfied();
  switch (kind) {
    case Kind::notConnected:
      // Taken at its word unless the network is known to be up.
      return std::string(up == true ? PlainError::connectionDropped : PlainError::offline);
    case Kind::connectionLost:
      // Taken as a drop unless the network is known to be down.
      return std::string(up == false ? PlainError::offline : PlainError::connectionDropped);
    case Kind::timedOut:
      return std::string(PlainError::tooSlow);
    case Kind::cancelled:
      return std::string(PlainError::canceled);
    // Host lookup, connect, TLS, URL, redirect, size and other failures all read as unreachable.
    default:
      return std::string(PlainError::unreachable);
  }
}

}  // namespace

std::string PlainError::message(const std::exception& error, const NetworkPath& network) {
  if (const auto* e = dynamic_cast<const WLError*>(&error)) {
    switch (e->kind()) {
      case WLError::Kind::unauthorized:
        return std::string(sessionExpired);
      case WLError::Kind::badResponse:
        return std::string(unreadable);
      case WLError::Kind::server: {
        // Any 5xx, say 503, gets the fixed sentence whatever its message says.
        if (e->status() >= 500) return std::string(serverTrouble);
        std::string_view trimmed = text::trimWhitespaceAndNewlines(e->message());
        // A 4xx message such as "rate_limited" gives the generic sentence; "Trip is full." is
        // shown trimmed.
        return readsAsProse(trimmed) ? std::string(trimmed) : std::string(generic);
      }
    }
  }
  // A WLError whose kind is not listed above also ends up here and falls through the remaining
  // checks.
  if (const auto* t = dynamic_cast<const TransportError*>(&error)) return transportSentence(t->kind(), network);
  if (dynamic_cast<const DecodeError*>(&error)) return std::string(unreadable);
  if (const auto* l = dynamic_cast<const LocalizedError*>(&error)) {
    if (auto description = l->errorDescription()) {
      // A description of blanks only is no sentence: it gets the generic one.
      if (readsAsProse(*description) && !looksTechnical(*description) &&
          !text::trimWhitespaceAndNewlines(*description).empty())
        return *description;
    }
  }
  return std::string(generic);
}

std::string PlainError::message(const std::exception_ptr& error, const NetworkPath& network) {
  // The rethrow needs a non-null pointer; a null one stops here.
  if (!error) return std::string(generic);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return message(e, network);
  } catch (...) {
    return std::string(generic);
  }
}

}  // namespace wendlow
