// Account and sign-in endpoints of WLClient.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

namespace {

// Each body binds its members to JSON keys through `wire`, so the C++ member name and the key sent
// can differ, as with `t` here and `sso_token` below.
struct EmailBody {
  std::string email;
  static constexpr auto wire = fields(req(&EmailBody::email, "email"));
};
struct CodeBody {
  std::string email, code;
  static constexpr auto wire = fields(req(&CodeBody::email, "email"), req(&CodeBody::code, "code"));
};
struct MagicBody {
  std::string email, t;
  static constexpr auto wire = fields(req(&MagicBody::email, "email"), req(&MagicBody::t, "t"));
};
struct PasswordSignInBody {
  std::string email, password;
  static constexpr auto wire =
      fields(req(&PasswordSignInBody::email, "email"), req(&PasswordSignInBody::password, "password"));
};
struct ProviderTokenBody {
  std::string provider, token;
  static constexpr auto wire =
      fields(req(&ProviderTokenBody::provider, "provider"), req(&ProviderTokenBody::token, "token"));
};
struct SsoTokenBody {
  std::string sso_token;
  static constexpr auto wire = fields(req(&SsoTokenBody::sso_token, "sso_token"));
};
struct ProviderBody {
  std::string provider;
  static constexpr auto wire = fields(req(&ProviderBody::provider, "provider"));
};
struct PasswordBody {
  std::string password;
  static constexpr auto wire = fields(req(&PasswordBody::password, "password"));
};
struct ConfirmBody {
  std::string confirm;
  static constexpr auto wire = fields(req(&ConfirmBody::confirm, "confirm"));
};
struct SlugIn {
  std::string slug;
  static constexpr auto wire = fields(req(&SlugIn::slug, "slug"));
};
using OK = OkReply;
using LenientOK = LenientOkReply;
// `selfTraveler` is optional, so setSelfTraveler can return an empty value when the reply leaves
// the traveler out.
struct SelfTravelerOut {
  std::optional<SelfTraveler> selfTraveler;
  static constexpr auto wire = fields(opt(&SelfTravelerOut::selfTraveler, "selfTraveler"));
};

}  // namespace

// Each call passes `stop` on to get or post, so the caller can cancel the request through its stop
// source.
TripsResponse WLClient::trips(std::stop_token stop) const { return get<TripsResponse>("me/trips", stop); }

TodayResponse WLClient::today(std::stop_token stop) const { return get<TodayResponse>("me/today", stop); }

// The id is added through ApiPath::segment rather than by joining text, so it stays a single
// segment after "me/trip".
Trip WLClient::trip(std::string_view id, std::stop_token stop) const {
  return get<Trip>(ApiPath("me/trip").segment(id), stop);
}

Me WLClient::me(std::stop_token stop) const { return get<Me>("me", stop); }

// The decoded OK reply is dropped, so the method reports nothing beyond what post throws.
void WLClient::requestCode(const std::string& email, std::stop_token stop) const {
  post<OK>("auth/code", EmailBody{email}, stop);
}

// Second step after requestCode: the same email together with the code it sent yields an
// AuthSession.
AuthSession WLClient::verifyCode(const std::string& email, const std::string& code, std::stop_token stop) const {
  return post<AuthSession>("auth/verify", CodeBody{email, code}, stop);
}

AuthSession WLClient::signInWithMagicLink(const std::string& email, const std::string& magicToken,
                                          std::stop_token stop) const {
  return post<AuthSession>("auth/magic", MagicBody{email, magicToken}, stop);
}

AuthSession WLClient::signIn(const std::string& email, const std::string& password, std::stop_token stop) const {
  return post<AuthSession>("auth/password", PasswordSignInBody{email, password}, stop);
}

// The identity token goes out under the key "token"; linkSSO sends this same body shape to another
// path.
AuthSession WLClient::signInSSO(const std::string& provider, const std::string& identityToken,
                                std::stop_token stop) const {
  return post<AuthSession>("auth/sso", ProviderTokenBody{provider, identityToken}, stop);
}

// Only the given token is sent, under "sso_token", with no email or provider.
AuthSession WLClient::signInWithHalvorn(const std::string& ssoToken, std::stop_token stop) const {
  return post<AuthSession>("auth/halvorn", SsoTokenBody{ssoToken}, stop);
}

SsoProviders WLClient::ssoProviders(std::stop_token stop) const {
  return get<SsoProviders>("auth/sso/providers", stop);
}

SsoStatus WLClient::ssoStatus(std::stop_token stop) const { return get<SsoStatus>("me/sso", stop); }

void WLClient::linkSSO(const std::string& provider, const std::string& identityToken, std::stop_token stop) const {
  post<OK>("me/sso/link", ProviderTokenBody{provider, identityToken}, stop);
}

void WLClient::unlinkSSO(const std::string& provider, std::stop_token stop) const {
  post<OK>("me/sso/unlink", ProviderBody{provider}, stop);
}

// Unlike the other void posts, this returns the reply's `ok` flag, decoded with the strict OkReply
// type.
bool WLClient::setPassword(const std::string& password, std::stop_token stop) const {
  return post<OkReply>("me/password", PasswordBody{password}, stop).ok;
}

// `Empty{}` gives the POST a body even though no fields are needed.
void WLClient::signOut(std::stop_token stop) const { post<OK>("auth/signout", Empty{}, stop); }

// Calls send directly because the request is a DELETE that carries a JSON body, the literal
// confirm value "delete".
void WLClient::deleteAccount(std::stop_token stop) const {
  const ApiPath path("account");
  std::string reply =
      send(url(path), "DELETE", encodeJson(ConfirmBody{"delete"}), path.text(), {}, defaultTimeout, stop);
  // The reply is decoded leniently, and any `ok` other than true becomes a server error with
  // status 500, even after a 2xx reply.
  if (decodeJson<LenientOK>(reply).ok != true)
    throw WLError::server("Your data could not be deleted. Try again in a moment.", 500);
}

// The reply text is returned as received, without decoding, and the GET carries no body.
std::string WLClient::exportData(std::stop_token stop) const {
  const ApiPath path("me/export");
  return send(url(path), "GET", std::nullopt, path.text(), {}, defaultTimeout, stop);
}

// The slug is posted, and the traveler echoed back in the reply is returned.
std::optional<SelfTraveler> WLClient::setSelfTraveler(const std::string& slug, std::stop_token stop) const {
  return post<SelfTravelerOut>("me/self-traveler", SlugIn{slug}, stop).selfTraveler;
}

}  // namespace wendlow
