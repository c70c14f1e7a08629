/*
 * Tests first-run progress decoding and the proposal and circle endpoints. FirstRunRecords covers
 * decoding, the round trip, how a null senders list is handled, and the path DecodeError reports
 * for each kind of bad reply. The endpoint tests use the same row runner as the plan tests,
 * pairing each expected request with a canned reply and a check against the client. One test
 * builds the proposal source URL without contacting the server, and unusable ids are refused.
 */
#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/Model/Circle.h"
#include "WendlowKit/Model/Proposals.h"
#include "WendlowKit/Planning/FirstRun.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::kBase;
using test::Reply;

// A proposal with one question, used as the reply for every call that returns a proposal, so isP1
// can check each result the same way.
const char* kProposal =
    R"({"id":"P1","source":"photo","status":"open","tripName":"Rome","items":[],"createdAt":"2026-03-01",)"
    R"("questions":[{"itemIndex":0,"leg":"out","kind":"date","ask":"Which day?","options":["a","b"]}],)"
    R"("flags":[],"committable":false})";

TEST(FirstRunRecords, Decoding) {
  // The step's "key" is read back through id(), and the state string maps onto the State enum.
  auto progress = decodeJson<FirstRunProgress>(
      R"({"address":"in@x.example","steps":[{"key":"fwd","label":"Forward a booking","state":"current"},)"
      R"({"key":"app","label":"Get the app","state":"todo"}],"pending":3,"senders":["a@b.c"]})");
  ASSERT_EQ(progress.steps.size(), 2u);
  EXPECT_EQ(progress.steps[0].state, FirstRunStep::State::current);
  EXPECT_EQ(progress.steps[1].id(), "app");
  EXPECT_EQ(progress.pending, 3);
  // Encoding and decoding again gives an equal progress record.
  EXPECT_EQ(decodeJson<FirstRunProgress>(encodeJson(progress)), progress);

  // A null senders list decodes as empty and is written back as [] rather than left out.
  auto noSenders = decodeJson<FirstRunProgress>(R"({"address":"a","steps":[],"pending":0,"senders":null})");
  EXPECT_TRUE(noSenders.senders.empty());
  EXPECT_EQ(encodeValue(noSenders).as_object().at("senders"), json::array()) << "senders are always written";

  // Equality compares senders in order, so the same names in another order differ.
  FirstRunProgress ab{"a", {}, 0, {"x", "y"}};
  FirstRunProgress ba{"a", {}, 0, {"y", "x"}};
  EXPECT_FALSE(ab == ba) << "sender order counts";

  struct Broken {
    const char* json;
    const char* path;
  };
  // Expected error paths: an unknown or wrongly cased state, a missing label, senders given as a
  // string, a missing or fractional pending, a missing address, and null steps.
  const Broken broken[] = {
      {R"({"address":"a","steps":[{"key":"k","label":"l","state":"skipped"}],"pending":0})", "steps[0].state"},
      {R"({"address":"a","steps":[{"key":"k","label":"l","state":"Done"}],"pending":0})", "steps[0].state"},
      {R"({"address":"a","steps":[{"key":"k","state":"done"}],"pending":0})", "steps[0].label"},
      {R"({"address":"a","steps":[],"pending":0,"senders":"x"})", "senders"},
      {R"({"address":"a","steps":[]})", "pending"},
      {R"({"address":"a","steps":[],"pending":1.5})", "pending"},
      {R"({"steps":[],"pending":0})", "address"},
      {R"({"address":"a","steps":null,"pending":0})", "steps"},
  };
  for (const auto& b : broken) {
    try {
      decodeJson<FirstRunProgress>(b.json);
      ADD_FAILURE() << b.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), b.path) << b.json;
    }
  }
  // Raw values must match exactly; an upper-case form gives nullopt.
  EXPECT_EQ(enumFromRaw<FirstRunStep::State>("done"), FirstRunStep::State::done);
  EXPECT_EQ(enumFromRaw<FirstRunStep::State>("DONE"), std::nullopt);
}

TEST(ProposalEndpoints, RequestsAndReplies) {
  const std::string p = kBase + "me/proposals/P1";
  // ASSERT_EQ in this void lambda returns only from the lambda, so the question index below is not
  // read when the count is wrong.
  auto isP1 = [](const Proposal& proposal) {
    EXPECT_EQ(proposal.id, "P1");
    ASSERT_EQ(proposal.questions.size(), 1u);
    EXPECT_EQ(proposal.questions[0].ask, "Which day?");
  };
  std::vector<EndpointCase> cases = {
      {"list", "GET", kBase + "me/proposals", std::nullopt,
       Reply::json(std::string(R"({"items":[)") + kProposal + "]}"),
       [=](const WLClient& c) {
         // The list reply wraps proposals in an items array.
         auto list = c.proposals();
         ASSERT_EQ(list.items.size(), 1u);
         isP1(list.items[0]);
       }},
      {"one", "GET", p, std::nullopt, Reply::json(kProposal), [=](const WLClient& c) { isP1(c.proposal("P1")); }},
      {"answer: item index 0 goes as a number", "POST", p + "/answer",
       R"({"itemIndex":0,"leg":"out","kind":"date","value":"2026-03-02"})", Reply::json(kProposal),
       [=](const WLClient& c) { isP1(c.answerProposal("P1", 0, "out", "date", "2026-03-02")); }},
      {"correct a field", "POST", p + "/field", R"({"itemIndex":2,"name":"confirmation","value":""})",
       Reply::json(kProposal), [=](const WLClient& c) { isP1(c.setProposalField("P1", 2, "confirmation", "")); }},
      {"target with nothing sends {}", "POST", p + "/target", "{}", Reply::json(kProposal),
       [=](const WLClient& c) { isP1(c.setProposalTarget("P1", std::nullopt, std::nullopt, std::nullopt)); }},
      {"target with a new trip name only", "POST", p + "/target", R"({"tripName":"Lisbon"})", Reply::json(kProposal),
       [=](const WLClient& c) { isP1(c.setProposalTarget("P1", std::nullopt, "Lisbon", std::nullopt)); }},
      {"target with all three", "POST", p + "/target", R"({"tripUuid":"T","tripName":"","assignee":"ann"})",
       Reply::json(kProposal), [=](const WLClient& c) { isP1(c.setProposalTarget("P1", "T", "", "ann")); }},
      {"commit", "POST", p + "/commit", "{}", Reply::json(R"({"ok":true,"tripUuid":"T","planIds":["a","b"]})"),
       [](const WLClient& c) {
         // Plan ids come back in reply order.
         auto out = c.commitProposal("P1");
         EXPECT_TRUE(out.ok);
         EXPECT_EQ(out.planIds, (std::vector<std::string>{"a", "b"}));
       }},
      {"reject hands on ok", "POST", p + "/reject", "{}", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { EXPECT_FALSE(c.rejectProposal("P1")); }},
      {"reject: a reply without ok fails", "POST", p + "/reject", "{}", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_THROW(c.rejectProposal("P1"), DecodeError); }},
      {"a proposal reply missing a required key fails", "GET", p, std::nullopt, Reply::json(R"({"id":"P1"})"),
       [](const WLClient& c) { EXPECT_THROW(c.proposal("P1"), DecodeError); }},
      {"photo ingest with the image only", "POST", kBase + "me/photo", R"({"image":"aGVsbG8="})",
       Reply::json(R"({"ok":true,"proposalId":"P1","itemCount":2})"),
       [](const WLClient& c) {
         // Unset optional fields are left out, so the body holds only the image string as given.
         auto out = c.ingestPhoto("aGVsbG8=", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
         EXPECT_EQ(out.proposalId, "P1");
         EXPECT_EQ(out.itemCount, 2);
       }},
      {"photo ingest with everything", "POST", kBase + "me/photo",
       R"({"image":"x","tripUuid":"T","tripName":"Rome","hint":"boarding pass","assignee":"bo"})",
       Reply::json(R"({"ok":false,"error":"unreadable"})"),
       [](const WLClient& c) {
         // A false ok comes back with the server's error text instead of being thrown.
         auto out = c.ingestPhoto("x", "T", "Rome", "boarding pass", "bo");
         EXPECT_FALSE(out.ok);
         EXPECT_EQ(out.error, "unreadable");
       }},
  };
  test::runEndpointCases(cases);
}

TEST(ProposalEndpoints, SourceURLMakesNoRequest) {
  test::FakeServer server;
  WLClient client(server.apiBase(), std::string(test::kToken));
  // The full URL is the server origin plus the API path, built without a request.
  EXPECT_EQ(client.proposalSourceURL("P1").text(), server.origin() + kBase + "me/proposals/P1/source");
  // The id becomes one path segment, with its slash and question mark percent-encoded.
  EXPECT_EQ(client.proposalSourceURL("a/b?c").path, kBase + "me/proposals/a%2Fb%3Fc/source");
  // A ".." id is refused like the other dot segments.
  EXPECT_THROW(client.proposalSourceURL(".."), RequestRefused);
  // None of the three calls reached the server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(CircleEndpoints, RequestsAndReplies) {
  const std::string circle = kBase + "me/circle";
  std::vector<EndpointCase> cases = {
      {"circle", "GET", circle, std::nullopt,
       Reply::json(R"({"connections":[{"id":"c1","email":"a@b.c","permission":"view","status":"active",)"
                   R"("scope":["all"],"createdAt":"2026"}],"inbound":[],"public":true})"),
       [](const WLClient& c) {
         // The reply's "public" key decodes into isPublic.
         auto status = c.circle();
         ASSERT_EQ(status.connections.size(), 1u);
         EXPECT_EQ(status.connections[0].id, "c1");
         EXPECT_TRUE(status.isPublic);
       }},
      {"first run", "GET", kBase + "me/first-run", std::nullopt,
       Reply::json(R"({"address":"in@x","steps":[{"key":"k","label":"L","state":"done"}],"pending":0})"),
       [](const WLClient& c) {
         // This reply has no senders key and still decodes, so senders may be missing.
         auto progress = c.firstRun();
         EXPECT_EQ(progress.address, "in@x");
         ASSERT_EQ(progress.steps.size(), 1u);
         EXPECT_EQ(progress.steps[0].state, FirstRunStep::State::done);
       }},
      {"first run: an unknown step state fails the reply", "GET", kBase + "me/first-run", std::nullopt,
       Reply::json(R"({"address":"in@x","steps":[{"key":"k","label":"L","state":"skipped"}],"pending":0})"),
       [](const WLClient& c) { EXPECT_THROW(c.firstRun(), DecodeError); }},
      {"candidates", "GET", circle + "/candidates", std::nullopt,
       Reply::json(R"({"candidates":[{"slug":"ann","name":"Ann Lee","email":"a@b.c","emails":[],)"
                   R"("initial":"A","state":"none"}]})"),
       [](const WLClient& c) {
         // Each candidate in the reply is decoded into out.candidates.
         auto out = c.inviteCandidates();
         ASSERT_EQ(out.candidates.size(), 1u);
         EXPECT_EQ(out.candidates[0].slug, "ann");
       }},
      {"invite", "POST", circle + "/invite", R"({"email":"a@b.c","preset":"trips","how":"email"})",
       Reply::json(R"({"ok":true,"emailed":true})"),
       [](const WLClient& c) {
         // The body carries the email, preset and how values as given.
         auto sent = c.inviteToCircle("a@b.c", "trips", "email");
         EXPECT_TRUE(sent.ok);
         EXPECT_EQ(sent.emailed, true);
       }},
      {"resend: ok false is no error", "POST", circle + "/c1/resend", "{}", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { c.resendCircleInvite("c1"); }},
      {"resend: a reply without ok fails", "POST", circle + "/c1/resend", "{}", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_THROW(c.resendCircleInvite("c1"), DecodeError); }},
      {"revoke", "POST", circle + "/c1/revoke", "{}", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { c.revokeCircleConnection("c1"); }},
      {"revoke: a reply without ok fails", "POST", circle + "/c1/revoke", "{}", Reply::json(R"({"done":true})"),
       [](const WLClient& c) { EXPECT_THROW(c.revokeCircleConnection("c1"), DecodeError); }},
      {"scope", "POST", circle + "/c%2F1/scope", R"({"preset":"everything"})", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { c.setCircleScope("c/1", "everything"); }},
      {"errors pass through", "POST", circle + "/c1/revoke", "{}", Reply::text("<html>", 502),
       [](const WLClient& c) {
         // A non-JSON 502 becomes a generic message carrying the status.
         EXPECT_EQ(test::wlErrorOf([&] { c.revokeCircleConnection("c1"); }),
                   WLError::server("Request failed (502).", 502));
       }},
  };
  test::runEndpointCases(cases);
}

}  // namespace
}  // namespace wendlow
