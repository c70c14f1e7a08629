/*
 * Checks how errors become one plain sentence for people. Client errors are judged by kind and by
 * the server's text, transport failures by kind together with the network flag, and other
 * exceptions by their type or their localized description. Each table pairs an input with the
 * exact sentence expected. PlainError's named constants are the fixed sentences, and a few cases
 * expect the error's own text to be passed through.
 */
#include <gtest/gtest.h>

#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Platform/NetworkPath.h"

namespace wendlow {
namespace {

using Kind = TransportError::Kind;

// An exception that also supplies a localized description, so a test can choose exactly what
// errorDescription returns, including nothing at all.
struct Described : std::exception, LocalizedError {
  explicit Described(std::optional<std::string> d) : description(std::move(d)) {}
  std::optional<std::string> description;
  // Returns the text as held, so any trimming or rejecting is left to PlainError.
  std::optional<std::string> errorDescription() const override { return description; }
};

TEST(PlainError, ClientErrors) {
  // A 503 gives serverTrouble whatever its text. A 404 with a readable sentence passes through
  // trimmed. Lowercase key-like texts, such as snake case or dotted keys, fall back to generic, as
  // do empty and blank texts. A capitalised text with underscores still passes.
  struct Case {
    WLError error;
    std::string_view sentence;
  } cases[] = {
      {WLError::unauthorized(), PlainError::sessionExpired},
      {WLError::badResponse(), PlainError::unreadable},
      {WLError::server("Trip not found", 503), PlainError::serverTrouble},
      {WLError::server("  Trip not found.\n", 404), "Trip not found."},
      {WLError::server("trip_not_found", 404), PlainError::generic},
      {WLError::server("trip.not-found:x", 404), PlainError::generic},
      {WLError::server("Trip_not_found", 404), "Trip_not_found"},
      {WLError::server("", 422), PlainError::generic},
      {WLError::server(" \n\t", 422), PlainError::generic},
  };
  // The error's own message is printed on failure to say which case broke.
  for (const auto& c : cases) EXPECT_EQ(PlainError::message(c.error), c.sentence) << c.error.message();
}

TEST(PlainError, NetworkFailuresAskTheNetworkFlag) {
  NetworkPath network;  // a flag of the test's own: no watcher, nothing shared
  // notConnected reads as offline unless the flag is known to be up, while connectionLost reads as
  // dropped unless it is known to be down, so an unknown flag leads the two apart; the other kinds
  // give their sentence even when the flag is down.
  struct Case {
    Kind kind;
    std::optional<bool> satisfied;
    std::string_view sentence;
  } cases[] = {
      {Kind::notConnected, true, PlainError::connectionDropped},
      {Kind::notConnected, false, PlainError::offline},
      {Kind::notConnected, std::nullopt, PlainError::offline},
      {Kind::connectionLost, true, PlainError::connectionDropped},
      {Kind::connectionLost, std::nullopt, PlainError::connectionDropped},
      {Kind::connectionLost, false, PlainError::offline},
      {Kind::timedOut, true, PlainError::tooSlow},
      {Kind::cancelled, true, PlainError::canceled},
      {Kind::cannotFindHost, true, PlainError::unreachable},
      {Kind::secureConnectionFailed, true, PlainError::unreachable},
      {Kind::cannotConnectToHost, false, PlainError::unreachable},
  };
  for (const auto& c : cases) {
    // The same flag is set afresh for each case, so no case depends on the one before it.
    network.setSatisfied(c.satisfied);
    EXPECT_EQ(PlainError::message(TransportError(c.kind), network), c.sentence)
        << static_cast<int>(c.kind) << " flag " << (c.satisfied ? (*c.satisfied ? "up" : "down") : "unknown");
  }
}

TEST(PlainError, OtherErrors) {
  // A decode failure reads as unreadable, while an encode failure gets only the generic sentence.
  EXPECT_EQ(PlainError::message(DecodeError("missing required key", "trips")), PlainError::unreadable);
  EXPECT_EQ(PlainError::message(EncodeError("not finite")), PlainError::generic);
  // The what() text of a plain exception is never shown.
  EXPECT_EQ(PlainError::message(std::runtime_error("Readable but not meant for people")), PlainError::generic);
  EXPECT_EQ(PlainError::message(Described("We could not save your note.")), "We could not save your note.");
  // A described sentence passes with its spaces kept, unlike the trimmed server text in
  // ClientErrors.
  EXPECT_EQ(PlainError::message(Described(" Kept as written ")), " Kept as written ");
  // Descriptions that look like platform error texts are replaced by the generic sentence.
  for (const char* technical : {"The operation couldn't be completed.", "Error Domain=X Code=1", "an NSURLError",
                                "URLError -1009", "NSError 4"})
    EXPECT_EQ(PlainError::message(Described(technical)), PlainError::generic) << technical;
  EXPECT_EQ(PlainError::message(Described("   ")), PlainError::generic) << "blanks are no sentence";
  EXPECT_EQ(PlainError::message(Described(std::nullopt)), PlainError::generic);
  EXPECT_EQ(PlainError::message(Described("error_key")), PlainError::generic);
  // The exception_ptr overload judges the exception it holds; a non-exception payload and a null
  // pointer both give generic.
  EXPECT_EQ(PlainError::message(std::make_exception_ptr(WLError::unauthorized())), PlainError::sessionExpired);
  EXPECT_EQ(PlainError::message(std::make_exception_ptr(42)), PlainError::generic);
  EXPECT_EQ(PlainError::message(std::exception_ptr()), PlainError::generic);
}

}  // namespace
}  // namespace wendlow
