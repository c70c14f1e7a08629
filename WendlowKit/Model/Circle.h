#pragma once
// The circle of people an account shares its trips with, those who share with it, and invitations.

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/SharedTrips.h"

namespace wendlow {

/// One person the account shares with.
struct CircleConnection {
  std::string id;
  std::string email;
  std::string permission;
  std::string status;
  /// Scope keys of what is shared (see WLScope).
  std::vector<std::string> scope;
  std::optional<std::string> invitedAt;
  std::string createdAt;

  static constexpr auto wire =
      fields(req(&CircleConnection::id, "id"), req(&CircleConnection::email, "email"),
             req(&CircleConnection::permission, "permission"), req(&CircleConnection::status, "status"),
             req(&CircleConnection::scope, "scope"), opt(&CircleConnection::invitedAt, "invitedAt"),
             req(&CircleConnection::createdAt, "createdAt"));
  WL_EQUALITY(CircleConnection)
  WL_HASHING(CircleConnection)
};

/// One person who shares with the account.
struct InboundShare {
  std::string id;
  std::string email;
  std::vector<std::string> scope;

  static constexpr auto wire =
      fields(req(&InboundShare::id, "id"), req(&InboundShare::email, "email"), req(&InboundShare::scope, "scope"));
  WL_EQUALITY(InboundShare)
  WL_HASHING(InboundShare)
};

/// The circle of the signed-in account, the reply of "me/circle" (neither compares nor hashes).
struct CircleStatus {
  std::vector<CircleConnection> connections;
  std::vector<InboundShare> inbound;
  /// Read from and written under the key "public".
  bool isPublic = false;
  std::optional<std::vector<SharedGroup>> shared;

  // Keys in the record's own order: "connections", "inbound", "shared", "public".
  static constexpr auto wire =
      fields(req(&CircleStatus::connections, "connections"), req(&CircleStatus::inbound, "inbound"),
             opt(&CircleStatus::shared, "shared"), req(&CircleStatus::isPublic, "public"));
};

/// One person the account can invite.
struct InviteCandidate {
  std::string slug;
  std::string name;
  std::string email;
  std::vector<std::string> emails;
  std::string initial;
  std::string state;
  std::optional<std::string> circleId;
  std::optional<std::string> phone;

  static constexpr auto wire =
      fields(req(&InviteCandidate::slug, "slug"), req(&InviteCandidate::name, "name"),
             req(&InviteCandidate::email, "email"), req(&InviteCandidate::emails, "emails"),
             req(&InviteCandidate::initial, "initial"), req(&InviteCandidate::state, "state"),
             opt(&InviteCandidate::circleId, "circleId"), opt(&InviteCandidate::phone, "phone"));

  const std::string& id() const { return slug; }
  /// The first space-separated word of `name`; `name` unchanged when it has none.
  std::string firstName() const;

  WL_EQUALITY(InviteCandidate)
  WL_HASHING(InviteCandidate)
};

/// The reply of "me/circle/candidates".
struct InviteCandidates {
  std::vector<InviteCandidate> candidates;
  static constexpr auto wire = fields(req(&InviteCandidates::candidates, "candidates"));
};

/// The reply of an invitation.
struct InviteSent {
  bool ok = false;
  std::optional<bool> emailed;
  std::optional<std::string> text;
  std::optional<std::string> landingUrl;
  std::optional<std::string> phone;

  static constexpr auto wire =
      fields(req(&InviteSent::ok, "ok"), opt(&InviteSent::emailed, "emailed"), opt(&InviteSent::text, "text"),
             opt(&InviteSent::landingUrl, "landingUrl"), opt(&InviteSent::phone, "phone"));
};

/// Display labels of sharing scopes.
struct WLScope {
  WLScope() = delete;
  /// "Everything" when "all" is among the keys; else "Trips they're on" and "My trips" for the keys
  /// present, in that order, joined with " + "; "Trips they're on" when no known key is present.
  static std::string label(const std::vector<std::string>& keys);
};

// Coded once, in Circle.cpp.
WL_CODING_EXTERN(CircleStatus);
WL_CODING_EXTERN(InviteCandidates);
WL_CODING_EXTERN(InviteSent);

}  // namespace wendlow
