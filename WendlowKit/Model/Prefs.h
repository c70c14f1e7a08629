#pragma once
// Sign-on providers and linked identities, notification preferences, and travel deals.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Which sign-on providers are offered (reply of GET "auth/sso/providers").
struct SsoProviders {
  bool apple{};
  bool google{};

  static constexpr auto wire = fields(req(&SsoProviders::apple, "apple"), req(&SsoProviders::google, "google"));
};

/// One sign-on identity linked to the account. Identity: `provider`.
struct LinkedIdentity {
  std::string provider;
  std::optional<std::string> email;
  std::string createdAt;

  static constexpr auto wire = fields(req(&LinkedIdentity::provider, "provider"), opt(&LinkedIdentity::email, "email"),
                                      req(&LinkedIdentity::createdAt, "createdAt"));
  const std::string& id() const { return provider; }
};

/// The account's linked identities and the providers on offer (reply of GET "me/sso").
struct SsoStatus {
  std::vector<LinkedIdentity> linked;
  SsoProviders providers;

  static constexpr auto wire = fields(req(&SsoStatus::linked, "linked"), req(&SsoStatus::providers, "providers"));
};

/// One notification type. Identity: `key`.
struct NotifType {
  std::string key;
  std::string label;
  std::string desc;
  std::optional<bool> pro;

  static constexpr auto wire = fields(req(&NotifType::key, "key"), req(&NotifType::label, "label"),
                                      req(&NotifType::desc, "desc"), opt(&NotifType::pro, "pro"));
  const std::string& id() const { return key; }
  bool isPro() const { return pro.value_or(false); }
  WL_EQUALITY(NotifType)
  WL_HASHING(NotifType)
};

/// Notification types and their on/off values (reply of GET "me/prefs").
struct PrefsResponse {
  std::vector<NotifType> types;
  std::map<std::string, bool> values;

  static constexpr auto wire = fields(req(&PrefsResponse::types, "types"), req(&PrefsResponse::values, "values"));
};

/// Reply of PUT "me/prefs".
struct PrefsUpdateResponse {
  bool ok{};
  std::map<std::string, bool> values;

  static constexpr auto wire = fields(req(&PrefsUpdateResponse::ok, "ok"), req(&PrefsUpdateResponse::values, "values"));
};

/// One travel deal; its JSON keys are snake case. Identity: `id`.
struct Deal {
  std::string id;
  std::optional<std::string> headline;
  std::optional<std::string> originLabel;
  std::optional<std::string> destLabel;
  std::optional<std::string> destIata;
  std::optional<std::string> cabin;
  std::optional<bool> isAward;
  std::optional<double> cashPriceUsd;
  std::optional<double> pointsAmount;
  std::optional<std::string> pointsProgram;
  std::optional<std::string> dealType;
  std::optional<std::string> expiresAt;

  static constexpr auto wire =
      fields(req(&Deal::id, "id"), opt(&Deal::headline, "headline"), opt(&Deal::originLabel, "origin_label"),
             opt(&Deal::destLabel, "dest_label"), opt(&Deal::destIata, "dest_iata"), opt(&Deal::cabin, "cabin"),
             opt(&Deal::isAward, "is_award"), opt(&Deal::cashPriceUsd, "cash_price_usd"),
             opt(&Deal::pointsAmount, "points_amount"), opt(&Deal::pointsProgram, "points_program"),
             opt(&Deal::dealType, "deal_type"), opt(&Deal::expiresAt, "expires_at"));

  /// "Boston → Lisbon", or whichever side is known.
  std::string route() const;
  /// "60k Miles · Business", "$130 · Economy"; points win over cash.
  std::string priceLine() const;
};

/// The deal shelves (reply of GET "deals"). `total` is the server's count, not checked.
struct DealShelves {
  std::vector<Deal> activeNow;
  std::vector<Deal> sweetSpots;
  std::vector<Deal> bestInClass;
  std::vector<Deal> awardAlerts;
  std::int64_t total{};

  static constexpr auto wire =
      fields(req(&DealShelves::activeNow, "activeNow"), req(&DealShelves::sweetSpots, "sweetSpots"),
             req(&DealShelves::bestInClass, "bestInClass"), req(&DealShelves::awardAlerts, "awardAlerts"),
             req(&DealShelves::total, "total"));
};

/// Reply of POST "deals/ingest".
struct DealIngestResult {
  bool ok{};
  std::int64_t ingested{};
  std::optional<std::int64_t> parsed;
  std::optional<std::string> source;
  std::optional<std::string> error;

  static constexpr auto wire = fields(req(&DealIngestResult::ok, "ok"), req(&DealIngestResult::ingested, "ingested"),
                                      opt(&DealIngestResult::parsed, "parsed"),
                                      opt(&DealIngestResult::source, "source"), opt(&DealIngestResult::error, "error"));
};

// Coded once, in Prefs.cpp.
WL_CODING_EXTERN(PrefsResponse);
WL_CODING_EXTERN(DealShelves);

}  // namespace wendlow
