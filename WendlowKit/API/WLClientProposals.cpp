// Proposal, photo-ingest, circle and first-run endpoints of WLClient.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/Circle.h"
#include "WendlowKit/Model/Proposals.h"
#include "WendlowKit/Planning/FirstRun.h"

namespace wendlow {

namespace {

using OK = OkReply;
// Proposal, photo, circle and first-run calls of WLClient: each builds a path under "me/", sends
// the matching body struct and returns the decoded reply. The edits answer, field and target post
// to "me/proposals/<id>/<action>" and each returns the updated Proposal, so a caller can replace
// its copy after every edit. Commit has its own response type, and reject returns only the ok
// flag. Circle actions post to "me/circle/<id>/<action>" and discard their reply.
// proposalSourceURL builds an address and sends nothing.
struct AnswerBody {
  std::int64_t itemIndex{};
  std::string leg, kind, value;
  static constexpr auto wire = fields(req(&AnswerBody::itemIndex, "itemIndex"), req(&AnswerBody::leg, "leg"),
                                      req(&AnswerBody::kind, "kind"), req(&AnswerBody::value, "value"));
};
struct FieldBody {
  std::int64_t itemIndex{};
  std::string name, value;
  static constexpr auto wire =
      fields(req(&FieldBody::itemIndex, "itemIndex"), req(&FieldBody::name, "name"), req(&FieldBody::value, "value"));
};
// Every key is declared with opt to match the std::optional members, so any of the three may be
// left out, unlike the req keys of the other bodies.
struct TargetBody {
  std::optional<std::string> tripUuid, tripName, assignee;
  static constexpr auto wire = fields(opt(&TargetBody::tripUuid, "tripUuid"), opt(&TargetBody::tripName, "tripName"),
                                      opt(&TargetBody::assignee, "assignee"));
};
// image is the only required key; the four optional members follow TargetBody's pattern with hint
// added.
struct PhotoBody {
  std::string image;
  std::optional<std::string> tripUuid, tripName, hint, assignee;
  static constexpr auto wire = fields(req(&PhotoBody::image, "image"), opt(&PhotoBody::tripUuid, "tripUuid"),
                                      opt(&PhotoBody::tripName, "tripName"), opt(&PhotoBody::hint, "hint"),
                                      opt(&PhotoBody::assignee, "assignee"));
};
struct InviteBody {
  std::string email, preset, how;
  static constexpr auto wire =
      fields(req(&InviteBody::email, "email"), req(&InviteBody::preset, "preset"), req(&InviteBody::how, "how"));
};
struct ScopeBody {
  std::string preset;
  static constexpr auto wire = fields(req(&ScopeBody::preset, "preset"));
};

// Shared by every per-proposal call and by proposalSourceURL, so the source address and the API
// calls name the same proposal path.
ApiPath proposalPath(std::string_view id) { return ApiPath("me/proposals").segment(id); }
ApiPath circlePath(std::string_view id) { return ApiPath("me/circle").segment(id); }

}  // namespace

ProposalList WLClient::proposals(std::stop_token stop) const { return get<ProposalList>("me/proposals", stop); }

Proposal WLClient::proposal(std::string_view id, std::stop_token stop) const {
  return get<Proposal>(proposalPath(id), stop);
}

Proposal WLClient::answerProposal(std::string_view id, std::int64_t itemIndex, const std::string& leg,
                                  const std::string& kind, const std::string& value, std::stop_token stop) const {
  // itemIndex, leg, kind and value are copied into AnswerBody by position and sent unchanged;
  // nothing here checks their range or content.
  return post<Proposal>(proposalPath(id).then("answer"), AnswerBody{itemIndex, leg, kind, value}, stop);
}

Proposal WLClient::setProposalField(std::string_view id, std::int64_t itemIndex, const std::string& name,
                                    const std::string& value, std::stop_token stop) const {
  return post<Proposal>(proposalPath(id).then("field"), FieldBody{itemIndex, name, value}, stop);
}

Proposal WLClient::setProposalTarget(std::string_view id, const std::optional<std::string>& tripUuid,
                                     const std::optional<std::string>& tripName,
                                     const std::optional<std::string>& assignee, std::stop_token stop) const {
  // The three optionals are passed through as given; nothing here requires that at least one of
  // them be set.
  return post<Proposal>(proposalPath(id).then("target"), TargetBody{tripUuid, tripName, assignee}, stop);
}

ProposalCommitResponse WLClient::commitProposal(std::string_view id, std::stop_token stop) const {
  // Commit sends an empty body; everything it acts on is identified by the id in the path.
  return post<ProposalCommitResponse>(proposalPath(id).then("commit"), Empty{}, stop);
}

bool WLClient::rejectProposal(std::string_view id, std::stop_token stop) const {
  // Returns the reply's ok flag, whereas the circle actions below decode their OkReply and drop
  // it.
  return post<OK>(proposalPath(id).then("reject"), Empty{}, stop).ok;
}

PhotoIngestResponse WLClient::ingestPhoto(const std::string& image, const std::optional<std::string>& tripUuid,
                                          const std::optional<std::string>& tripName,
                                          const std::optional<std::string>& hint,
                                          const std::optional<std::string>& assignee, std::stop_token stop) const {
  return post<PhotoIngestResponse>("me/photo", PhotoBody{image, tripUuid, tripName, hint, assignee}, stop);
}

// Uses url() alone: no request is made and no stop token is taken.
Url WLClient::proposalSourceURL(std::string_view id) const { return url(proposalPath(id).then("source")); }

CircleStatus WLClient::circle(std::stop_token stop) const { return get<CircleStatus>("me/circle", stop); }

FirstRunProgress WLClient::firstRun(std::stop_token stop) const { return get<FirstRunProgress>("me/first-run", stop); }

InviteCandidates WLClient::inviteCandidates(std::stop_token stop) const {
  return get<InviteCandidates>("me/circle/candidates", stop);
}

InviteSent WLClient::inviteToCircle(const std::string& email, const std::string& preset, const std::string& how,
                                    std::stop_token stop) const {
  // email, preset and how go into InviteBody by position, all three as required keys.
  return post<InviteSent>("me/circle/invite", InviteBody{email, preset, how}, stop);
}

void WLClient::resendCircleInvite(std::string_view id, std::stop_token stop) const {
  post<OK>(circlePath(id).then("resend"), Empty{}, stop);
}

void WLClient::revokeCircleConnection(std::string_view id, std::stop_token stop) const {
  post<OK>(circlePath(id).then("revoke"), Empty{}, stop);
}

void WLClient::setCircleScope(std::string_view id, const std::string& preset, std::stop_token stop) const {
  // Posts the preset name alone to "me/circle/<id>/scope"; the reply is decoded and discarded.
  post<OK>(circlePath(id).then("scope"), ScopeBody{preset}, stop);
}

}  // namespace wendlow
