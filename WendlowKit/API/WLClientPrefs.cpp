// Settings kept on the server, deals, the TripIt connection, the planner's workspace and the
// review queue.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/LoungeRecords.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/ReviewQueue.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace wendlow {

namespace {

// Each WLClient method here maps to one server endpoint and returns the reply decoded by the
// client's get, put or post helpers. The stop token is passed through on every call. The body
// structs in the anonymous namespace give the request JSON through their `wire` lists. Preference
// updates send a bool, int or text patch by PUT and get back the whole preference record, so
// callers can replace their copy instead of merging. Actions on one review item share reviewPath.
// Every method is const and keeps no state of its own.
struct DealBody {
  std::string url;
  std::string text;
  std::string subject;
  // The wire list names the JSON keys of the body; the member order url, text, subject matches the
  // argument order of ingestDeal below.
  static constexpr auto wire =
      fields(req(&DealBody::url, "url"), req(&DealBody::text, "text"), req(&DealBody::subject, "subject"));
};

struct TripitBody {
  std::string email;
  std::string password;
  static constexpr auto wire = fields(req(&TripitBody::email, "email"), req(&TripitBody::password, "password"));
};

struct FileBody {
  // The 0 default is never sent from here, because fileReview always sets option from its
  // argument.
  std::int64_t option = 0;
  static constexpr auto wire = fields(req(&FileBody::option, "option"));
};

struct FileToTripBody {
  std::string trip;
  static constexpr auto wire = fields(req(&FileToTripBody::trip, "trip"));
};

struct ReassignBody {
  std::string traveler;
  static constexpr auto wire = fields(req(&ReassignBody::traveler, "traveler"));
};

// Builds "me/review/<id>/<action>" with the id added through segment rather than pasted into a
// string; for example, id "r1" with "file" names the file action of that item.
ApiPath reviewPath(std::string_view id, PathLiteral action) { return ApiPath("me/review").segment(id).then(action); }

}  // namespace

LoungeProfile WLClient::loungeProfile(std::stop_token stop) const {
  return get<LoungeProfile>("me/lounge-profile", stop);
}

void WLClient::saveLoungeProfile(const LoungeProfile& profile, std::stop_token stop) const {
  // Decodes with LenientOkReply, unlike the OkReply used by disconnectTripit and the review
  // actions, and the decoded reply is thrown away, so the caller gets nothing back beyond the call
  // returning.
  put<LenientOkReply>("me/lounge-profile", profile, stop);
}

ViewPrefs WLClient::viewPrefs(std::stop_token stop) const { return get<ViewPrefs>("me/view-prefs", stop); }

// The three overloads differ only in the patch type. Each PUTs to the same path and returns the
// full ViewPrefs the server answers with.
ViewPrefs WLClient::updateViewPrefs(const BoolPatch& patch, std::stop_token stop) const {
  return put<ViewPrefs>("me/view-prefs", patch, stop);
}

ViewPrefs WLClient::updateViewPrefs(const IntPatch& patch, std::stop_token stop) const {
  return put<ViewPrefs>("me/view-prefs", patch, stop);
}

ViewPrefs WLClient::updateViewPrefs(const TextPatch& patch, std::stop_token stop) const {
  return put<ViewPrefs>("me/view-prefs", patch, stop);
}

LeaveByPrefs WLClient::fetchLeaveByPrefs(std::stop_token stop) const {
  return get<LeaveByPrefs>("me/leaveby-prefs", stop);
}

LeaveByPrefs WLClient::updateLeaveByPrefs(const IntPatch& patch, std::stop_token stop) const {
  return put<LeaveByPrefs>("me/leaveby-prefs", patch, stop);
}

DailySummaryPrefs WLClient::dailySummaryPrefs(std::stop_token stop) const {
  return get<DailySummaryPrefs>("me/daily-summary-prefs", stop);
}

// As with view prefs, each overload PUTs its patch to one path and returns the whole
// DailySummaryPrefs, so a caller keeps the server's copy rather than applying the patch locally.
DailySummaryPrefs WLClient::updateDailySummaryPrefs(const BoolPatch& patch, std::stop_token stop) const {
  return put<DailySummaryPrefs>("me/daily-summary-prefs", patch, stop);
}

DailySummaryPrefs WLClient::updateDailySummaryPrefs(const IntPatch& patch, std::stop_token stop) const {
  return put<DailySummaryPrefs>("me/daily-summary-prefs", patch, stop);
}

DailySummaryPrefs WLClient::updateDailySummaryPrefs(const TextPatch& patch, std::stop_token stop) const {
  return put<DailySummaryPrefs>("me/daily-summary-prefs", patch, stop);
}

DailySummaryPreview WLClient::dailySummaryPreview(std::stop_token stop) const {
  return get<DailySummaryPreview>("me/daily-summary-preview", stop);
}

DealShelves WLClient::deals(std::stop_token stop) const { return get<DealShelves>("deals", stop); }

DealIngestResult WLClient::ingestDeal(const std::string& url, const std::string& text, const std::string& subject,
                                      std::stop_token stop) const {
  // The strings are copied into DealBody by position, so swapping arguments at a call site would
  // send them under the wrong keys.
  return post<DealIngestResult>("deals/ingest", DealBody{url, text, subject}, stop);
}

PrefsResponse WLClient::notificationPrefs(std::stop_token stop) const { return get<PrefsResponse>("me/prefs", stop); }

PrefsUpdateResponse WLClient::updateNotificationPrefs(const BoolPatch& patch, std::stop_token stop) const {
  return put<PrefsUpdateResponse>("me/prefs", patch, stop);
}

TripitConnectResult WLClient::connectTripit(const std::string& email, const std::string& password,
                                            std::stop_token stop) const {
  // The email and password travel in the JSON body of the POST, never in the path.
  return post<TripitConnectResult>("me/tripit/connect", TripitBody{email, password}, stop);
}

// Posts an empty body; the OkReply is decoded but its ok flag is not returned.
void WLClient::disconnectTripit(std::stop_token stop) const { post<OkReply>("me/tripit/disconnect", Empty{}, stop); }

WorkspaceResponse WLClient::workspace(std::stop_token stop) const {
  return get<WorkspaceResponse>("me/workspace", stop);
}

PrincipalBoard WLClient::principalBoard(std::string_view id, std::stop_token stop) const {
  // Gives "me/principals/<id>/board", with id added as one segment before the fixed "board".
  return get<PrincipalBoard>(ApiPath("me/principals").segment(id).then("board"), stop);
}

ReviewQueue WLClient::reviewQueue(std::stop_token stop) const { return get<ReviewQueue>("me/review", stop); }

void WLClient::confirmReview(std::string_view id, std::stop_token stop) const {
  post<OkReply>(reviewPath(id, "confirm"), Empty{}, stop);
}

void WLClient::rejectReview(std::string_view id, std::stop_token stop) const {
  post<OkReply>(reviewPath(id, "reject"), Empty{}, stop);
}

bool WLClient::fileReview(std::string_view id, std::int64_t option, std::stop_token stop) const {
  // Unlike confirmReview and rejectReview, this returns the reply's ok flag, so a false answer
  // reaches the caller instead of being dropped.
  return post<OkReply>(reviewPath(id, "file"), FileBody{option}, stop).ok;
}

bool WLClient::fileReviewToTrip(std::string_view id, const std::string& trip, std::stop_token stop) const {
  return post<OkReply>(reviewPath(id, "file-to-trip"), FileToTripBody{trip}, stop).ok;
}

bool WLClient::reassignReview(std::string_view id, const std::string& traveler, std::stop_token stop) const {
  return post<OkReply>(reviewPath(id, "reassign"), ReassignBody{traveler}, stop).ok;
}

}  // namespace wendlow
