/*
 * Tests for GoogleExportTarget, which names either one trip or a named feed as the destination of
 * a Google Calendar export. They also decode the sync and subscribe outcome records, checking
 * their defaults and the JSON path of a wrongly typed key.
 */
#include <gtest/gtest.h>

#include "../Model/RecordChecks.h"
#include "WendlowKit/Calendar/GoogleCalendarSyncOutcome.h"
#include "WendlowKit/Calendar/GoogleExportTarget.h"

namespace wendlow {
namespace {

TEST(GoogleExportTarget, ScopeAndEquality) {
  // A trip target's scope is 'trip:' plus its id, while a feed's scope is its id alone. A trip and
  // a feed with identical fields still differ. Only a trip falls back to 'this trip' when its name
  // is empty.
  EXPECT_EQ(GoogleExportTarget::trip("u1", "Rome").scope(), "trip:u1");
  EXPECT_EQ(GoogleExportTarget::feed("mine", "My travel").scope(), "mine");
  EXPECT_EQ(GoogleExportTarget::trip("u1", "Rome"), GoogleExportTarget::trip("u1", "Rome"));
  EXPECT_FALSE(GoogleExportTarget::trip("u1", "Rome") == GoogleExportTarget::trip("u1", "Paris"));
  EXPECT_FALSE(GoogleExportTarget::trip("x", "n") == GoogleExportTarget::feed("x", "n"));
  EXPECT_EQ(GoogleExportTarget::trip("u1", "").displayName(), "this trip");
  EXPECT_EQ(GoogleExportTarget::trip("u1", "Rome").displayName(), "Rome");
  EXPECT_EQ(GoogleExportTarget::feed("mine", "").displayName(), "");
}

TEST(GoogleCalendarOutcomes, DecodeTable) {
  using testing::decodeFailure;
  // Missing keys give the same record as a value-initialized outcome. A wrongly typed key fails at
  // its own name, and non-object text fails at the empty path.
  EXPECT_EQ(decodeJson<GoogleCalendarSyncOutcome>("{}"), GoogleCalendarSyncOutcome{});
  EXPECT_EQ(decodeJson<GoogleCalendarSyncOutcome>(R"({"ok":false,"skipped":"needs_reconnect"})"),
            (GoogleCalendarSyncOutcome{false, "needs_reconnect"}));
  EXPECT_EQ(decodeFailure<GoogleCalendarSyncOutcome>(R"({"skipped":1})"), "skipped");
  EXPECT_EQ(decodeJson<GoogleCalendarSubscribeOutcome>(R"({"ok":true,"email":"a@b.c","created":true})"),
            (GoogleCalendarSubscribeOutcome{true, "a@b.c", true}));
  EXPECT_EQ(decodeFailure<GoogleCalendarSubscribeOutcome>(R"({"created":"yes"})"), "created");
  EXPECT_EQ(decodeFailure<GoogleCalendarSubscribeOutcome>("[]"), "");
}

}  // namespace
}  // namespace wendlow
