#include "WendlowKit/SignIn/Passkey.h"

#include <boost/json.hpp>

#include "WendlowKit/Platform/PublicSuffix.h"
#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow {

namespace json = boost::json;

namespace {

class NoAuthenticator : public PasskeyAuthenticator {
 public:
  PasskeyAssertion getAssertion(const PasskeyRequest&, std::stop_token) override {
    throw HalvornSignInError(std::string(HalvornPasskey::unavailable));
  }
  bool available() const override { return false; }
};

std::optional<std::string> textField(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

// The options' optional allow list and user verification. An allow list that is there but cannot be
// read fails the start: reading it as empty would let any passkey answer.
bool narrow(const json::object& options, PasskeyRequest& request) {
  if (const json::value* allow = options.if_contains("allowCredentials"); allow && !allow->is_null()) {
    if (!allow->is_array()) return false;
    const bool listed = !allow->as_array().empty();
    for (const json::value& entry : allow->as_array()) {
      if (!entry.is_object()) return false;
      std::optional<std::string> type = textField(entry.as_object(), "type");
      if (type && *type != "public-key") continue;
      std::optional<std::string> id = textField(entry.as_object(), "id");
      std::optional<std::string> raw = id ? HalvornSignIn::decodeBase64Url(*id) : std::nullopt;
      if (!raw || raw->empty()) return false;
      request.allowCredentials.push_back(std::move(*raw));
    }
    if (listed && request.allowCredentials.empty()) return false;  // an empty list allows any
  }
  request.userVerificationRequired = textField(options, "userVerification") == "required";
  return true;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A host name as a URL's host parser keeps it: labels of letters, digits and "-" (not at either end),
// no empty label (so no trailing dot), and a last label that starts with a letter (one that starts
// with a digit makes the whole an IPv4 address: "127.0.0.1", "0x7f.1").
bool isDomainName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    if (dot == std::string_view::npos) return label.front() >= 'a' && label.front() <= 'z';
    start = dot + 1;
  }
}

}  // namespace

std::shared_ptr<PasskeyAuthenticator> standardAuthenticator() { return std::make_shared<NoAuthenticator>(); }

namespace HalvornPasskey {

std::optional<std::string> ownRelyingParty(std::string_view rpId, const Url& accountOrigin) {
  const std::string host = accountOrigin.hostLower();
  const std::string party = asciiLower(rpId);
  if (host.empty() || party.empty()) return std::nullopt;
  // An address (a loopback account server) is its own relying party and has no parents.
  if (!isDomainName(host)) return party == host ? std::optional(party) : std::nullopt;
  if (!isDomainName(party)) return std::nullopt;
  if (party == host) return party;
  if (host.size() <= party.size() || !host.ends_with(party) || host[host.size() - party.size() - 1] != '.')
    return std::nullopt;
  // A parent domain, as long as it is not one anyone can register under ("com", "co.uk", "github.io").
  if (PublicSuffix::isPublicSuffix(party) != false) return std::nullopt;
  return party;
}

json::object tokenBody(const std::string& challengeText, const PasskeyAssertion& a) {
  using HalvornSignIn::base64Url;
  json::object assertion{{"clientDataJSON", base64Url(a.clientDataJSON)},
                         {"authenticatorData", base64Url(a.authenticatorData)},
                         {"signature", base64Url(a.signature)}};
  if (!a.userHandle.empty()) assertion["userHandle"] = base64Url(a.userHandle);
  std::string id = base64Url(a.credentialId);
  return json::object{
      {"app", HalvornSignIn::appId},
      {"challenge", challengeText},
      {"response", json::object{{"id", id}, {"rawId", id}, {"type", "public-key"}, {"response", assertion}}},
      {"platform", HalvornSignIn::platform},
      {"device_label", HalvornSignIn::deviceLabel()}};
}

std::string keyringToken(const Url& accountOrigin, PasskeyAuthenticator& authenticator,
                         const std::function<void(const std::string&)>& log, std::stop_token stop) {
  if (!authenticator.available()) throw HalvornSignInError(std::string(unavailable));
  json::object options =
      HalvornSignIn::post(accountOrigin, "/native/passkey/options", json::object{{"app", HalvornSignIn::appId}}, stop);
  const json::value* inner = options.if_contains("options");
  std::optional<std::string> topChallenge = textField(options, "challenge");
  std::optional<std::string> rpId, challengeText;
  if (inner && inner->is_object()) {
    rpId = textField(inner->as_object(), "rpId");
    challengeText = textField(inner->as_object(), "challenge");
  }
  std::optional<std::string> challenge = challengeText ? HalvornSignIn::decodeBase64Url(*challengeText) : std::nullopt;
  if (!topChallenge || !rpId || !challenge) throw HalvornSignInError(std::string(couldNotStart));
  // Only the account's own site: a passkey of another site signed here would sign that person in
  // there, for whoever runs the account server.
  std::optional<std::string> party = ownRelyingParty(*rpId, accountOrigin);
  if (!party) {
    const std::string listError = PublicSuffix::error();
    if (log)
      log("passkey: the account server named a relying party that is not its own site" +
          (listError.empty() ? std::string() : " (" + listError + ")"));
    throw HalvornSignInError(std::string(couldNotStart));
  }
  // The client data names the relying party's own origin, as a passkey of that party signs it (and
  // as the server checks it), not the address the options came from.
  PasskeyRequest request{*party, *challenge, "https://" + *party, {}, false};
  if (!narrow(inner->as_object(), request)) throw HalvornSignInError(std::string(couldNotStart));

  PasskeyAssertion assertion;
  try {
    assertion = authenticator.getAssertion(request, stop);
  } catch (const PasskeyCancelled&) {
    throw SignInCancelled{};
  } catch (const PasskeyFailure& e) {
    if (log) log(std::string("passkey: ") + e.what());
    throw HalvornSignInError(e.sentence);
  } catch (const std::exception& e) {
    if (log) log(std::string("passkey: ") + e.what());
    throw HalvornSignInError(std::string(didNotSignIn));
  }
  if (assertion.authenticatorData.empty() || assertion.signature.empty()) {
    if (log) log("passkey: the authenticator answered without data or signature");
    throw HalvornSignInError(std::string(didNotSignIn));
  }

  json::object reply =
      HalvornSignIn::post(accountOrigin, "/native/passkey/token", tokenBody(*topChallenge, assertion), stop);
  std::optional<std::string> token = textField(reply, "keyring_token");
  if (token && token->rfind(WLKeyring::tokenPrefix, 0) == 0) return *token;
  if (std::optional<std::string> message = textField(reply, "message")) throw HalvornSignInError(*message);
  if (std::optional<std::string> error = textField(reply, "error")) throw HalvornSignInError(*error);
  throw HalvornSignInError(std::string(notAccepted));
}

}  // namespace HalvornPasskey
}  // namespace wendlow
