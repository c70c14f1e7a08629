#pragma once
// Records of the signed-in account: the session a sign-in yields, the account profile, the
// holder's own traveler card, the account's e-mail addresses and the short replies of three
// account actions.

#include <cstdint>
#include <optional>
#include <string>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// The signed-in session. Coded as exactly "token", "email" and "account"; `cid` (the person's
/// identifier in the account system) lives on the device only, yet takes part in equality.
struct AuthSession {
  std::string token;
  std::string email;
  std::string account;
  std::optional<std::string> cid;

  static constexpr auto wire = fields(req(&AuthSession::token, "token"), req(&AuthSession::email, "email"),
                                      req(&AuthSession::account, "account"), local(&AuthSession::cid));

  /// A copy of this session carrying the given person identifier.
  AuthSession with(std::optional<std::string> newCid) const {
    AuthSession copy = *this;
    copy.cid = std::move(newCid);
    return copy;
  }

  WL_EQUALITY(AuthSession)
};

/// The account holder's own traveler card.
struct SelfTraveler {
  std::string slug;
  std::string name;
  std::optional<std::string> photo;
  bool confirmed{};

  static constexpr auto wire = fields(req(&SelfTraveler::slug, "slug"), req(&SelfTraveler::name, "name"),
                                      opt(&SelfTraveler::photo, "photo"), req(&SelfTraveler::confirmed, "confirmed"));
  WL_EQUALITY(SelfTraveler)
  WL_HASHING(SelfTraveler)
};

/// The reply of GET "me".
struct Me {
  std::optional<std::string> email;
  std::string account;
  bool tripit{};
  std::optional<bool> hasPassword;
  std::optional<std::string> name;
  std::optional<std::string> plan;
  std::optional<std::string> promoUntil;
  std::optional<SelfTraveler> selfTraveler;

  static constexpr auto wire =
      fields(opt(&Me::email, "email"), req(&Me::account, "account"), req(&Me::tripit, "tripit"),
             opt(&Me::hasPassword, "hasPassword"), opt(&Me::name, "name"), opt(&Me::plan, "plan"),
             opt(&Me::promoUntil, "promoUntil"), opt(&Me::selfTraveler, "selfTraveler"));

  /// True only for the plan "pro", spelled exactly so.
  bool isPro() const { return plan && *plan == "pro"; }
  /// One or two upper-case letters from the name (or, without a name, the e-mail address); "?" when
  /// nothing usable is known.
  std::string initials() const;
};

/// One e-mail address of the account (elements of "emails" in the reply of GET "me/emails").
struct AccountEmail {
  std::string email;
  bool verified{};
  bool is_primary{};
  bool notify{};

  static constexpr auto wire =
      fields(req(&AccountEmail::email, "email"), req(&AccountEmail::verified, "verified"),
             req(&AccountEmail::is_primary, "is_primary"), req(&AccountEmail::notify, "notify"));
  const std::string& id() const { return email; }
  WL_EQUALITY(AccountEmail)
  WL_HASHING(AccountEmail)
};

/// The reply of linking a TripIt account.
struct TripitConnectResult {
  bool ok{};
  std::optional<std::string> welcome;
  std::optional<std::string> promoUntil;

  static constexpr auto wire =
      fields(req(&TripitConnectResult::ok, "ok"), opt(&TripitConnectResult::welcome, "welcome"),
             opt(&TripitConnectResult::promoUntil, "promoUntil"));
};

/// The reply of saving the profile.
struct ProfileResult {
  bool ok{};
  std::optional<std::string> name;

  static constexpr auto wire = fields(req(&ProfileResult::ok, "ok"), opt(&ProfileResult::name, "name"));
};

/// One page of the import of past trips.
struct BackfillResult {
  bool ok{};
  std::int64_t page{};
  std::int64_t fetched{};
  std::int64_t maxPage{};
  bool hasMore{};
  std::int64_t total{};

  static constexpr auto wire =
      fields(req(&BackfillResult::ok, "ok"), req(&BackfillResult::page, "page"),
             req(&BackfillResult::fetched, "fetched"), req(&BackfillResult::maxPage, "maxPage"),
             req(&BackfillResult::hasMore, "hasMore"), req(&BackfillResult::total, "total"));
};

/// A first name for greetings, from a display name or else the local part of an e-mail address;
/// nothing when neither gives at least two characters.
std::optional<std::string> firstName(const std::optional<std::string>& name, const std::optional<std::string>& email);

// Coded once, in Account.cpp.
WL_CODING_EXTERN(AuthSession);
WL_CODING_EXTERN(Me);

}  // namespace wendlow
