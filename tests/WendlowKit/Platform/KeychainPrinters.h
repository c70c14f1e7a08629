/*
 * Gives GoogleTest readable names for the keychain's answer kinds, answers and read statuses, so a
 * failed expectation prints, say, "locked" instead of raw bytes. Each case returns, and a value
 * outside the named ones falls past its switch to a numeric form such as "Kind(7)".
 */
#pragma once
// How the keychain's answers read in a failed expectation (GoogleTest finds PrintTo beside the types).

#include <ostream>

#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {

inline void PrintTo(Keychain::Answer::Kind kind, std::ostream* os) {
  using Kind = Keychain::Answer::Kind;
  switch (kind) {
    case Kind::done:
      *os << "done";
      return;
    case Kind::locked:
      *os << "locked";
      return;
    case Kind::noAnswer:
      *os << "noAnswer";
      return;
    case Kind::refused:
      *os << "refused";
      return;
    case Kind::missing:
      *os << "missing";
      return;
    case Kind::notCreated:
      *os << "notCreated";
      return;
  }
  *os << "Kind(" << static_cast<int>(kind) << ")";
}

// Only the kind is printed, so other fields of an Answer never show in a failure message.
inline void PrintTo(const Keychain::Answer& answer, std::ostream* os) { PrintTo(answer.kind, os); }

inline void PrintTo(Keychain::Status status, std::ostream* os) {
  switch (status) {
    case Keychain::Status::found:
      *os << "found";
      return;
    case Keychain::Status::absent:
      *os << "absent";
      return;
    case Keychain::Status::unavailable:
      *os << "unavailable";
      return;
  }
  *os << "Status(" << static_cast<int>(status) << ")";
}

}  // namespace wendlow
