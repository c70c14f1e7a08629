#pragma once
// The same-person check: whether an account token from the maker's shared account system names the
// person who was last signed in on this computer. Sources, strongest first: the account server's
// own "different person"; the person id ("cid" claim) against the remembered person id; the token's
// e-mail address against the remembered one; the server's "same person" and the account's verified
// address list settle only what the addresses leave open. Also the six-hour hold-offs after an
// undecided answer, and the "previous_cid"/"previous_email" fields of a hand-off.
//
// Nothing here throws or logs: a value that cannot be read counts as absent.

#include <boost/json.hpp>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

class DefaultsStore;

namespace HalvornPerson {

enum class Verdict { same, different, unknown };
const char* name(Verdict verdict);

/// Longest token read, in UTF-8 bytes.
inline constexpr std::size_t maxTokenBytes = 8192;
/// How long an undecided answer holds a subject off.
inline constexpr std::chrono::seconds holdOff{21600};
inline constexpr std::string_view holdOffPrefix = "halvorn.person.holdoff.";

/// White space and line breaks trimmed at both ends, then lower-cased; absent gives "".
std::string normalisedAddress(const std::optional<std::string>& email);
/// "cid:" + the person id when one is given and not empty, else the normalised address.
std::string personKey(const std::optional<std::string>& cid, const std::optional<std::string>& email);

/// The JSON object in the claims part (second to last of two or three "."-separated parts,
/// base64url) of a token of at most 8192 bytes; none otherwise.
std::optional<boost::json::object> claims(std::string_view token);
/// The "cid" claim when it is text of 8 to 128 letters, digits, "_" or "-".
std::optional<std::string> personId(std::string_view token);

/// The local verdict: a remembered person id decides alone; else the remembered address against
/// the token's and, when given, the verified address list; nobody remembered gives `same`.
Verdict verdict(const std::optional<std::string>& rememberedCid, const std::optional<std::string>& rememberedEmail,
                std::string_view token, const std::optional<std::string>& tokenEmail,
                const std::optional<std::vector<std::string>>& addresses);
/// The account server's verdict in a hand-off reply: `same` on 200 only for a real JSON true in
/// "same_person"; `different` on 409 with the reason "different_person"; none otherwise.
std::optional<Verdict> hubVerdict(long status, const boost::json::object* body);
/// The hub's `different` wins; a decided local verdict stands; a remembered person id (`settled`)
/// is never overruled by the hub's `same`; none means "ask for the verified address list".
std::optional<Verdict> combine(std::optional<Verdict> hub, Verdict local, bool settled);
/// The whole decision, fetching the verified address list when the rest leaves it open.
Verdict decide(const std::optional<std::string>& rememberedCid, const std::optional<std::string>& rememberedEmail,
               std::string_view token, const std::optional<std::string>& tokenEmail, std::string_view accountOrigin,
               std::optional<Verdict> hub, std::stop_token stop = {});

/// {"previous_cid": trimmed id, "previous_email": normalised address}, each only when not empty.
boost::json::object previousFields(const std::optional<std::string>& cid, const std::optional<std::string>& email);

/// GET <origin>/api/account?slices=emails with the token as bearer (12 s); none on any failure.
std::optional<std::vector<std::string>> verifiedAddresses(std::string_view accountOrigin, std::string_view token,
                                                          std::stop_token stop = {});
/// The verified addresses of a reply, in order; a malformed row makes the whole reading none.
std::optional<std::vector<std::string>> verifiedAddresses(std::string_view replyBytes);

void noteHoldOff(std::string_view subject, Instant now, DefaultsStore& defaults);
/// True while a stamp for the subject is not in the future and less than six hours old.
bool isHeldOff(std::string_view subject, Instant now, const DefaultsStore& defaults);
void clearHoldOff(std::string_view subject, DefaultsStore& defaults);

/// The built-in checks of these rules; the failure texts, empty when all pass.
std::vector<std::string> runSelfTests();

}  // namespace HalvornPerson
}  // namespace wendlow
