// The assistant sender ("api/assist", retried on transient failures) and the voice upload
// ("api/voice/transcribe", one multipart POST outside the request core).

#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include "WendlowKit/Coding/Uuid.h"

#include <array>
#include <random>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Assistant/AssistDateContext.h"
#include "WendlowKit/Assistant/AssistSleeper.h"
#include "WendlowKit/Assistant/AssistTurn.h"
#include "WendlowKit/Assistant/WLSpeechUpgrade.h"
#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

namespace {

using namespace std::chrono_literals;

struct QuestionBody {
  std::vector<AssistMessageIn> messages;
  static constexpr auto wire = fields(req(&QuestionBody::messages, "messages"));
};

struct UndoBody {
  std::vector<AssistUndoOp> undo;
  static constexpr auto wire = fields(req(&UndoBody::undo, "undo"));
};

struct VoiceReply {
  std::optional<std::string> text;
  static constexpr auto wire = fields(opt(&VoiceReply::text, "text"));
};

// Timeouts in seconds. assistTimeout applies to each attempt, so one assist call with both retries
// can take about 60+1+60+3+60 seconds.
constexpr double assistTimeout = 60;
constexpr double voiceTimeout = 30;
// Counted in graphemes by firstCharacters, not in bytes.
constexpr std::size_t maxFastCharacters = 20000;

// True for any byte below 0x20, tab included, or DEL; bytes from 0x80 up pass, so UTF-8 text is
// accepted.
bool holdsControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Looks only for CR, LF and NUL; the explicit length 3 puts the NUL into the set, since a plain
// literal would end at it. Tabs and other control bytes pass this check.
bool holdsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A take id is 1 to 128 ASCII letters, digits, '.', '_', ':' or '-'; cleaned drops an invalid one
// instead of failing.
bool validTakeId(std::string_view s) {
  if (s.empty() || s.size() > 128) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

/// The words of a text (split at Unicode white space) joined by single blanks.
std::string collapseWhitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingBlank = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(s.size());
  // U8_NEXT moves i past one code point; for an ill-formed sequence it yields a negative c, which
  // is not treated as white space, so those bytes are copied as they are.
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s.data(), i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // A blank is only remembered after a word has been written and is only emitted before the
      // next word, so leading and trailing white space vanish: "  a \t b  " becomes "a b".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out.push_back(' ');
    pendingBlank = false;
    out.append(s.data() + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

// Returns the first count graphemes of s. If s has no more bytes than count, it cannot hold more
// graphemes, because each takes at least one byte.
std::string firstCharacters(const std::string& s, std::size_t count) {
  if (s.size() <= count) return s;  // fewer bytes than characters asked for
  std::size_t bytes = 0;
  std::size_t n = 0;
  for (std::string_view g : text::graphemes(s)) {
    // Stops on grapheme number count+1 before adding its bytes. With count 2, "héllo" keeps "h"
    // and "é", giving "hé".
    if (n++ == count) break;
    bytes += g.size();
  }
  return s.substr(0, bytes);
}

// An upgrade after cleaning. accountToken is non-empty and has no CR, LF or NUL. takeId is set
// only when valid. fast is collapsed, non-empty and at most maxFastCharacters graphemes.
struct CleanUpgrade {
  std::string accountToken;
  std::optional<std::string> takeId;
  std::optional<std::string> fast;
};

// Returns nullopt only for an unusable account token, which drops the whole upgrade, take id and
// fast text included. A bad take id or empty fast text is dropped on its own.
std::optional<CleanUpgrade> cleaned(const WLSpeechUpgrade& upgrade) {
  std::string_view token = text::trimWhitespaceAndNewlines(upgrade.accountToken);
  // The token becomes a request header, so a line break or NUL would split it.
  if (token.empty() || holdsLineBreakOrNul(token)) return std::nullopt;
  CleanUpgrade out{std::string(token), std::nullopt, std::nullopt};
  if (upgrade.takeId && validTakeId(*upgrade.takeId)) out.takeId = upgrade.takeId;
  if (upgrade.fast) {
    std::string fast = collapseWhitespace(*upgrade.fast);
    if (!fast.empty()) out.fast = firstCharacters(fast, maxFastCharacters);
  }
  return out;
}

// Writes one multipart part with no Content-Type; value goes in verbatim.
void appendField(std::string& body, const std::string& boundary, std::string_view name, std::string_view value) {
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"";
  body += name;
  body += "\"\r\n\r\n";
  body += value;
  body += "\r\n";
}

// Any https URL passes. Plain http passes only for a loopback host. The scheme is compared in
// lower case.
bool allowedScheme(const Url& url) {
  std::string scheme = url.schemeLower();
  return scheme == "https" || (scheme == "http" && isLoopbackHost(url.host));
}

}  // namespace

// Two delays allow up to three attempts: 1 s after the first failure and 3 s after the second.
const std::vector<std::chrono::milliseconds> WLClient::assistRetryDelays{1s, 3s};

AssistTurn WLClient::assist(const std::vector<AssistMessageIn>& messages, std::stop_token stop,
                            const AssistSleeper* sleeper) const {
  // The messages get the clock's current time and zone before the body is encoded once for all
  // attempts.
  QuestionBody body{AssistDateContext::apply(messages, clock_->now(), clock_->zone())};
  return postAssist(encodeJson(body), assistRetryDelays, std::move(stop), sleeper);
}

AssistTurn WLClient::undoAssistAction(const std::vector<AssistUndoOp>& undo, std::stop_token stop,
                                      const AssistSleeper* sleeper) const {
  return postAssist(encodeJson(UndoBody{undo}), assistRetryDelays, std::move(stop), sleeper);
}

AssistTurn WLClient::postAssist(const std::string& body, const std::vector<std::chrono::milliseconds>& retryDelays,
                                std::stop_token stop, const AssistSleeper* sleeper) const {
  // Made once per call and sent as X-Turn-Id on every attempt, so each retry of a turn carries the
  // same id.
  const std::string turnId = randomUuid();
  const Url target = apiURL("api/assist");
  // A null sleeper falls back to the system sleeper.
  const AssistSleeper& wait = sleeper ? *sleeper : AssistSleeper::system();
  for (std::size_t attempt = 0;; ++attempt) {
    // Checked before every attempt, the first included.
    if (stop.stop_requested()) throw TransportError(TransportError::Kind::cancelled);
    try {
      // Errors from sending and from decoding both reach the catch; only those
      // isRetryableAssistError accepts are retried.
      return decodeJson<AssistTurn>(
          send(target, "POST", body, std::nullopt, {{"X-Turn-Id", turnId}}, assistTimeout, stop));
    } catch (const std::exception& error) {
      // With two delays, a failure on attempt index 2 is rethrown unchanged.
      if (attempt >= retryDelays.size() || !isRetryableAssistError(error)) throw;
    }
    // The sleeper returns false when stopped, and that ends the loop as a cancellation.
    if (!wait.sleep(retryDelays[attempt], stop)) throw TransportError(TransportError::Kind::cancelled);
  }
}

// Retries only a server WLError with status 409 or one of the listed connectivity failures;
// cancellation and every other error are final.
bool WLClient::isRetryableAssistError(const std::exception& error) {
  if (const auto* e = dynamic_cast<const WLError*>(&error))
    return e->kind() == WLError::Kind::server && e->status() == 409;
  if (const auto* e = dynamic_cast<const TransportError*>(&error)) {
    switch (e->kind()) {
      case TransportError::Kind::connectionLost:
      case TransportError::Kind::notConnected:
      case TransportError::Kind::timedOut:
      case TransportError::Kind::cannotConnectToHost:
      case TransportError::Kind::cannotFindHost:
      case TransportError::Kind::secureConnectionFailed:
        return true;
      default:
        return false;
    }
  }
  return false;
}

std::string WLClient::transcribe(const std::string& audio, const std::string& mimeType,
                                 const std::optional<WLSpeechUpgrade>& upgrade, std::stop_token stop) const {
  // The media type goes into a part header: a line break there would forge headers.
  if (holdsControl(mimeType)) throw RequestRefused("voice: the media type holds a control character");
  // Builds the request by hand and hands it to Transport::shared(), so this upload is never
  // retried.
  const Url target = apiURL("api/voice/transcribe");
  // Refused before any body is built; an empty host is refused too.
  if (!allowedScheme(target) || target.host.empty())
    throw RequestRefused("request: the API is reached over https only");
  // The session token, when set, goes into the Authorization header, so CR, LF or NUL in it is
  // refused.
  if (token && holdsLineBreakOrNul(*token)) throw RequestRefused("request: the session token holds a line break");

  // A fresh random boundary for each upload.
  const std::string boundary = "wl-" + randomUuid();
  // Matches "mp4" or "m4a" anywhere in the media type: "audio/mp4" names the file clip.m4a, and
  // "audio/webm;codecs=opus" or any other type gets clip.webm.
  const bool mpeg4 = mimeType.find("mp4") != std::string::npos || mimeType.find("m4a") != std::string::npos;
  // nullopt when no upgrade was given or its account token failed cleaning.
  const std::optional<CleanUpgrade> extras = upgrade ? cleaned(*upgrade) : std::nullopt;

  std::string body;
  // 512 bytes of room for the part headers and boundaries around the audio.
  body.reserve(audio.size() + 512);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"audio\"; filename=\"clip.";
  body += mpeg4 ? "m4a" : "webm";
  body += "\"\r\n";
  body += "Content-Type: " + mimeType + "\r\n\r\n";
  body += audio;
  body += "\r\n";
  // Part order: audio, then fast, then take_id, then the closing boundary ending in "--".
  if (extras && extras->fast) appendField(body, boundary, "fast", *extras->fast);
  if (extras && extras->takeId) appendField(body, boundary, "take_id", *extras->takeId);
  body += "--" + boundary + "--\r\n";

  HttpRequest request;
  request.url = target.text();
  request.method = "POST";
  request.timeoutSeconds = voiceTimeout;
  request.body = std::move(body);
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  // The account header is sent only with a usable upgrade. A valid take id travels both as a form
  // field and as a header.
  if (extras) {
    request.headers.emplace_back("X-Halvorn-Account", extras->accountToken);
    if (extras->takeId) request.headers.emplace_back("X-Take-Id", *extras->takeId);
  }

  HttpResponse response = Transport::shared().perform(request, stop);
  // Status 0 means no HTTP response came back.
  if (response.status == 0) throw WLError::badResponse();
  if (response.status >= 200 && response.status <= 299) {
    try {
      // A 2xx reply with no text, or with a body that fails to decode, yields an empty string
      // instead of an error.
      return decodeJson<VoiceReply>(response.body).text.value_or("");
    } catch (const DecodeError&) {
      return {};
    }
  }
  // A 401 reports the token that was sent.
  if (response.status == 401) throw WLAuthSignal::tokenRejected(token);
  std::string message;
  try {
    // Any other status uses the server's "error" message, or a fixed text when the body does not
    // decode, and throws it with the status.
    message = decodeJson<ServerError>(response.body).error;
  } catch (const DecodeError&) {
    message = "Transcription failed.";
  }
  throw WLError::server(std::move(message), response.status);
}

}  // namespace wendlow
