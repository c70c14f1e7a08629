// The Google Calendar export model: what an export would change, which accounts are listed, and
// the sentence for a failed call.
#include <gtest/gtest.h>

#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Feeds/GoogleCalendarModel.h"

namespace wendlow {
namespace {

using K = GoogleExportEffect::Kind;

// Fixed id and email, so each test varies only the exports.
GoogleCalendarAccount account(std::vector<GoogleCalendarExport> exports) {
  GoogleCalendarAccount a;
  a.id = "g1";
  a.email = "me@gmail.com";
  a.exports = std::move(exports);
  return a;
}

TEST(GoogleCalendarModel, DecodingDefaultsAndTitles) {
  // Missing fields decode to an empty scope, active status and feed kind; a scope starting with
  // trip: gives the trip kind.
  auto e = decodeJson<GoogleCalendarExport>("{}");
  EXPECT_EQ(e, GoogleCalendarExport("", "active", "feed"));
  EXPECT_EQ(decodeJson<GoogleCalendarExport>(R"({"scope":"trip:abc"})").kind, "trip");
  auto a = decodeJson<GoogleCalendarAccount>("{}");
  EXPECT_TRUE(a.id.empty() && a.email.empty() && !a.isDefault && a.status == "active" && a.exports.empty());
  // An empty account falls back to generic email and calendar titles and cannot take exports.
  EXPECT_EQ(gcal::displayEmail(a), "Google account");
  EXPECT_EQ(gcal::calendarTitle(a), "Wendlow");
  EXPECT_FALSE(gcal::canTakeExports(a));

  // Trip scopes title as One trip whatever their label; the all scope has a fixed title; person
  // scopes use the label without its Planning for prefix, or Selected people when there is no
  // label.
  EXPECT_EQ(gcal::title(GoogleCalendarExport("trip:x", "active", std::nullopt, " \n")), "One trip");
  EXPECT_EQ(gcal::title(GoogleCalendarExport("all", "active", std::nullopt, "Anything")), "Everyone's travel");
  EXPECT_EQ(gcal::title(GoogleCalendarExport("p:1", "active", std::nullopt, "Planning for Ana")), "Ana");
  EXPECT_EQ(gcal::title(GoogleCalendarExport("p:1", "active")), "Selected people");
}

TEST(GoogleCalendarModel, Effects) {
  const auto mine = GoogleExportTarget::feed("mine", "Me");
  const auto all = GoogleExportTarget::feed("all", "All");
  const auto trip = GoogleExportTarget::trip("t1", "");
  // Revoked and stopped exports are ignored, so the target adds. An active export of the same
  // scope is already there. An active mine export facing the all target is replaced, and the
  // effect names what it replaces.
  EXPECT_EQ(gcal::effect(account({GoogleCalendarExport("mine", "revoked")}), all).kind, K::adds);
  EXPECT_EQ(gcal::effect(account({GoogleCalendarExport("mine", "active")}), mine).kind, K::alreadyThere);
  EXPECT_EQ(gcal::effect(account({GoogleCalendarExport("mine", "active")}), all),
            (GoogleExportEffect{K::replaces, "Your own travel"}));
  EXPECT_EQ(gcal::effect(account({GoogleCalendarExport("trip:t1", "stopped")}), trip).kind, K::adds);
  EXPECT_EQ(gcal::effect(account({GoogleCalendarExport("trip:t1", "active")}), trip).kind, K::alreadyThere);
  // A trip target's scope is trip: followed by the trip id.
  EXPECT_EQ(trip.scope(), "trip:t1");
}

TEST(GoogleCalendarModel, LinkedAccounts) {
  // The older shape, with no accounts list, becomes one legacy account whose single export is
  // mine.
  auto legacy = decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":true,"email":"x@g.com"})");
  auto listed = gcal::linkedAccounts(legacy);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(gcal::isLegacyShape(listed[0]));
  ASSERT_EQ(listed[0].exports.size(), 1u);
  EXPECT_EQ(listed[0].exports[0].scope, "mine");
  auto emptyList =
      decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":true,"email":"x@g.com","accounts":[]})");
  EXPECT_TRUE(gcal::linkedAccounts(emptyList).at(0).exports.empty());
  // Not connected gives no accounts at all.
  EXPECT_TRUE(gcal::linkedAccounts(decodeJson<GoogleCalendarStatus>(R"({"offered":true,"connected":false})")).empty());

  auto two = decodeJson<GoogleCalendarStatus>(
      R"({"offered":true,"connected":true,"accounts":[{"id":"1","email":"a@g.com"},)"
      R"({"id":"2","email":"B@g.com","isDefault":true},{"id":"3","email":"c@g.com","status":"disconnecting"},)"
      R"({"id":"4","email":"d@g.com","status":"needs_reconnect"}]})");
  // Of four accounts, three are listed, with the default one first; only two are offered as export
  // targets.
  auto ids = gcal::linkedAccounts(two);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].id, "2");
  EXPECT_EQ(ids[1].id, "1");
  EXPECT_EQ(gcal::exportTargets(two).size(), 2u);
  EXPECT_TRUE(gcal::syncAvailable(two));

  std::vector<AccountEmail> emails = {{"b@G.com", true, false, false},
                                      {"new@x.com", false, false, false},
                                      {"New@y.com", true, false, false},
                                      {"new@Y.com", true, false, false}};
  EXPECT_EQ(gcal::unconnectedAddresses(two, emails), (std::vector<std::string>{"New@y.com"}));

  // An empty outcome counts as success; ok set to false does not, nor does a skipped reason, and
  // the pending update reason is a pending skip.
  EXPECT_TRUE(gcal::succeeded(decodeJson<GoogleCalendarSyncOutcome>("{}")));
  EXPECT_FALSE(gcal::succeeded(decodeJson<GoogleCalendarSyncOutcome>(R"({"ok":false})")));
  auto pending = decodeJson<GoogleCalendarSyncOutcome>(R"({"skipped":"pending update"})");
  EXPECT_FALSE(gcal::succeeded(pending));
  EXPECT_TRUE(gcal::isPendingSkip(pending));
}

TEST(GoogleCalendarModel, ErrorSentences) {
  auto ptr = [](auto e) { return std::make_exception_ptr(e); };
  struct Row {
    const char* name;
    std::exception_ptr error;
    std::string text;
    bool retryable;
  };
  // The plain-error sentence, used where the calendar message defers to the general mapping.
  const std::string plainServer = PlainError::message(WLError::server("Request failed (503).", 503));
  // The pending-update text maps to the pending message and a bare code at 422 to not accepted.
  // Readable 422 and 503 texts are trimmed and shown, Request failed texts defer to the plain
  // error, and anything else gets the caller's fallback. Pending, 503, 429 and transport errors
  // are retryable.
  const Row rows[] = {
      {"pending", ptr(WLError::server("Finishing an Update now", 503)), std::string(GoogleCalendarMessage::pending),
       true},
      {"bare code", ptr(WLError::server("scope_not_allowed", 422)), std::string(GoogleCalendarMessage::notAccepted),
       false},
      {"readable 422", ptr(WLError::server(" That calendar is gone. ", 422)), "That calendar is gone.", false},
      {"503 request failed", ptr(WLError::server("Request failed (503).", 503)), plainServer, true},
      {"503 request failed, other words", ptr(WLError::server("Request failed upstream", 503)),
       PlainError::message(WLError::server("Request failed upstream", 503)), true},
      {"readable 503", ptr(WLError::server("Google is busy, try later.", 503)), "Google is busy, try later.", true},
      {"unauthorized", ptr(WLError::unauthorized()), PlainError::message(WLError::unauthorized()), false},
      {"429", ptr(WLError::server("Slow down.", 429)), PlainError::message(WLError::server("Slow down.", 429)), true},
      {"transport", ptr(TransportError(TransportError::Kind::notConnected)),
       PlainError::message(TransportError(TransportError::Kind::notConnected)), true},
      {"other", ptr(std::runtime_error("x")), "fallback", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GoogleCalendarMessage::text(r.error, "fallback"), r.text);
    EXPECT_EQ(GoogleCalendarMessage::isRetryable(r.error), r.retryable);
  }
  // Only the pending text is flagged as pending; a plain 503 is not.
  EXPECT_TRUE(GoogleCalendarMessage::isPending(rows[0].error));
  EXPECT_FALSE(GoogleCalendarMessage::isPending(rows[3].error));
}

}  // namespace
}  // namespace wendlow
