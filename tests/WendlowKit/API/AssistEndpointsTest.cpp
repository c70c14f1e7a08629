/*
 * Tests WLClient's assistant requests and its voice-transcription upload. Assist calls go to a
 * FakeServer, and a RecordingSleeper takes the place of the real wait between retries: it records
 * each backoff delay without sleeping and can request a stop in the middle of a wait. inTurn
 * serves a list of replies in order, so the retry rules and the attempt counts can be traced.
 * Voice uploads go to RawCapture, a one-shot loopback server on its own thread that keeps the raw
 * request, so the multipart bytes and headers are compared exactly; the trimming and dropping of
 * WLSpeechUpgrade fields is checked case by case.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "EndpointCases.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Assistant/AssistDateContext.h"
#include "WendlowKit/Assistant/AssistSleeper.h"
#include "WendlowKit/Assistant/AssistTurn.h"
#include "WendlowKit/Assistant/WLSpeechUpgrade.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;
using testing::thrown;

// A fixed instant, so the X-Reader-Day header and the date-context line come out the same on every
// run.
const Instant noon = std::chrono::sys_days{std::chrono::year{2024} / 6 / 4} + 12h;
constexpr const char* assistPath = "/wendlow/api/assist";
constexpr const char* voicePath = "/wendlow/api/voice/transcribe";

/// Records the waits it is asked for and returns at once; can request a stop while "waiting".
class RecordingSleeper final : public AssistSleeper {
 public:
  // The stop source is not owned and must outlive the sleeper.
  explicit RecordingSleeper(std::stop_source* stopDuringWait = nullptr) : stop_(stopDuringWait) {}
  // Records the delay, requests a stop on the given source if there is one, and then reports false
  // when the token passed in is stopped. When that source's token was the one given to assist, the
  // wait therefore comes back as interrupted.
  bool sleep(Duration delay, std::stop_token stop) const override {
    waits.push_back(delay);
    if (stop_) stop_->request_stop();
    return !stop.stop_requested();
  }
  // Mutable because the sleep override is const.
  mutable std::vector<Duration> waits;

 private:
  std::stop_source* stop_;
};

// The default body decodes as a full turn.
Reply replyWith(int status, std::string body = R"({"reply":"Done.","ok":true})") {
  return Reply::json(std::move(body), status);
}

/// A route that answers with the listed replies in turn (the last one repeats).
FakeServer::Handler inTurn(std::vector<Reply> replies) {
  // All calls share one counter, and the atomic increment gives each call its own index. The index
  // is capped at the last reply: for {409, 200}, the calls get 409, 200, 200 and so on.
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  return [replies = std::move(replies), next](const test::RecordedRequest&) {
    std::size_t i = (*next)++;
    return replies[std::min(i, replies.size() - 1)];
  };
}

// The reader day is the local date under the fixed clock and zone. The turn id must be a version-4
// UUID shape in upper case. The date-context line goes in front of the user message with a blank
// line between them, and the assistant message is sent unchanged.
TEST(AssistSender, QuestionCarriesDateContextAndTurnId) {
  FakeServer server;
  server.route("POST", assistPath, replyWith(200, R"({"reply":"Sure.","ok":true,"chips":["More"]})"));
  const FixedClock clock(noon, *TimeZone::named("Europe/Lisbon"));
  WLClient client(server.apiBase(), "tok", &clock);
  const std::vector<AssistMessageIn> conversation{{"user", "When do I fly?"}, {"assistant", "Tuesday."}};
  AssistTurn turn = client.assist(conversation);
  EXPECT_EQ(turn.reply, "Sure.");
  EXPECT_EQ(turn.chips, std::vector<std::string>{"More"});

  auto seen = server.lastRequest();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("authorization"), "Bearer tok");
  EXPECT_EQ(seen.header("x-reader-day"), "2024-06-04");
  EXPECT_TRUE(std::regex_match(seen.header("x-turn-id").value_or(""),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  const std::string context = AssistDateContext::line(noon, *TimeZone::named("Europe/Lisbon"));
  json::value expected = {{"messages",
                           {{{"role", "user"}, {"content", context + "\n\nWhen do I fly?"}},
                            {{"role", "assistant"}, {"content", "Tuesday."}}}}};
  EXPECT_EQ(parseJson(seen.body), expected);
}

// Undo posts {"undo": ops} with each op's args passed through as given, null included, and adds no
// date context.
TEST(AssistSender, UndoPostsTheOperationsWithoutDateContext) {
  FakeServer server;
  server.route("POST", assistPath, replyWith(200));
  WLClient client(server.apiBase(), "tok");
  auto ops = decodeJson<std::vector<AssistUndoOp>>(R"([{"tool":"move_item","args":{"day":2,"keep":true,"n":null}}])");
  client.undoAssistAction(ops);
  EXPECT_EQ(parseJson(server.lastRequest().body),
            parseJson(R"({"undo":[{"tool":"move_item","args":{"day":2,"keep":true,"n":null}}]})"));
  EXPECT_EQ(server.lastRequest().body.find("Context from the app"), std::string::npos);
}

// Each case gives the replies served in turn, the number of requests expected, the delays the
// sleeper must record, and a check on the exception (a null check means success).
TEST(AssistSender, RetriesOnlyTransientFailures) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::size_t attempts;
    std::vector<AssistSleeper::Duration> waits;
    std::function<void(const std::exception_ptr&)> outcome;  // null: success
  };
  auto serverError = [](long status) {
    return [status](const std::exception_ptr& e) {
      try {
        std::rethrow_exception(e);
      } catch (const WLError& err) {
        EXPECT_EQ(err.kind(), WLError::Kind::server);
        EXPECT_EQ(err.status(), status);
      } catch (...) {
        ADD_FAILURE() << "not a server error";
      }
    };
  };
  auto is = [](auto probe) {
    return [probe](const std::exception_ptr& e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& err) {
        EXPECT_TRUE(probe(err)) << err.what();
      }
    };
  };
  // The body is cut off partway through its 4000 bytes, and this must surface as a connectionLost
  // TransportError.
  Reply dropped = Reply::json(std::string(4000, 'x'));
  dropped.dropMidBody = true;
  // Traces: a 409 and then a 200 take two attempts and one 1 s wait. A 409 every time takes three
  // attempts, with waits of 1 s and 3 s, and the last 409 is thrown. A dropped body is retried the
  // same way. A 500, or a 200 whose turn does not decode, ends after one attempt with no wait.
  const Case cases[] = {
      {"409 then success", {replyWith(409, R"({"error":"busy"})"), replyWith(200)}, 2, {1s}, nullptr},
      {"409 three times", {replyWith(409, R"({"error":"busy"})")}, 3, {1s, 3s}, serverError(409)},
      {"dropped connections", {dropped}, 3, {1s, 3s}, is([](const std::exception& e) {
         auto* t = dynamic_cast<const TransportError*>(&e);
         return t && t->kind() == TransportError::Kind::connectionLost;
       })},
      {"500 is final", {replyWith(500, R"({"error":"boom"})")}, 1, {}, serverError(500)},
      {"a turn that does not decode is final",
       {replyWith(200, R"({"ok":true})")},
       1,
       {},
       is([](const std::exception& e) { return dynamic_cast<const DecodeError*>(&e) != nullptr; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.route("POST", assistPath, inTurn(c.replies));
    WLClient client(server.apiBase(), "tok");
    RecordingSleeper sleeper;
    std::exception_ptr failure;
    try {
      client.assist({{"user", "hi"}}, {}, &sleeper);
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_EQ(server.requestCount(), c.attempts);
    EXPECT_EQ(sleeper.waits, c.waits);
    if (c.outcome) {
      ASSERT_TRUE(failure);
      c.outcome(failure);
    } else {
      EXPECT_FALSE(failure);
    }
    // Every attempt carries the same turn id.
    auto requests = server.requests();
    // The turn id is made once for each assist call and reused on every retry.
    for (const auto& r : requests) EXPECT_EQ(r.header("x-turn-id"), requests.front().header("x-turn-id"));
  }
}

// A 401 is not retried. It becomes unauthorized, and its token is marked as rejected.
TEST(AssistSender, A401IsFinalAndRecordsTheToken) {
  FakeServer server;
  server.route("POST", assistPath, replyWith(401, R"({"error":"no"})"));
  WLClient client(server.apiBase(), "assist-token-401");
  RecordingSleeper sleeper;
  EXPECT_EQ(thrown<WLError>([&] { client.assist({{"user", "hi"}}, {}, &sleeper); }), WLError::unauthorized());
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_TRUE(WLAuthSignal::isRejected("assist-token-401"));
}

// The port comes from a FakeServer already destroyed by the end of the block. Connecting to it
// fails with cannotConnectToHost, which is retried after 1 s and 3 s waits and then thrown.
TEST(AssistSender, UnreachableHostIsRetriedThenThrown) {
  int closedPort = 0;
  {
    FakeServer gone;
    closedPort = gone.port();
  }
  WLClient client(*Url::parse("http://127.0.0.1:" + std::to_string(closedPort) + "/wendlow/api/v1"), "tok");
  RecordingSleeper sleeper;
  auto failure = thrown<TransportError>([&] { client.assist({{"user", "hi"}}, {}, &sleeper); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), TransportError::Kind::cannotConnectToHost);
  EXPECT_EQ(sleeper.waits, (std::vector<AssistSleeper::Duration>{1s, 3s}));
}

// The sleeper stops the source during the first wait. assist then throws cancelled, and the server
// has seen only the first request.
TEST(AssistSender, CancelDuringTheWaitSendsNothingMore) {
  FakeServer server;
  server.route("POST", assistPath, replyWith(409, R"({"error":"busy"})"));
  WLClient client(server.apiBase(), "tok");
  std::stop_source stop;
  RecordingSleeper sleeper(&stop);
  auto failure = thrown<TransportError>([&] { client.assist({{"user", "hi"}}, stop.get_token(), &sleeper); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), TransportError::Kind::cancelled);
  EXPECT_EQ(server.requestCount(), 1u);
}

// The system sleeper returns false once it is stopped, about 20 ms into an hour-long wait. A zero
// wait with a token that cannot be stopped returns true.
TEST(AssistSender, RealSleeperWakesOnStop) {
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  EXPECT_FALSE(AssistSleeper::system().sleep(std::chrono::hours(1), stop.get_token()));
  canceller.join();
  EXPECT_TRUE(AssistSleeper::system().sleep(0ms, std::stop_token{}));
}

// Transport failures are split into kinds that are retried and kinds that are not. Of the server
// statuses tried, only 409 is retried; 408 is not, and neither are unauthorized, bad-response or
// decode errors.
TEST(AssistSender, RetryTestByErrorKind) {
  using K = TransportError::Kind;
  for (K k : {K::connectionLost, K::notConnected, K::timedOut, K::cannotConnectToHost, K::cannotFindHost,
              K::secureConnectionFailed})
    EXPECT_TRUE(WLClient::isRetryableAssistError(TransportError(k))) << TransportError(k).what();
  for (K k : {K::cancelled, K::badURL, K::tooManyRedirects, K::tooLarge, K::other})
    EXPECT_FALSE(WLClient::isRetryableAssistError(TransportError(k))) << TransportError(k).what();
  EXPECT_TRUE(WLClient::isRetryableAssistError(WLError::server("x", 409)));
  EXPECT_FALSE(WLClient::isRetryableAssistError(WLError::server("x", 408)));
  EXPECT_FALSE(WLClient::isRetryableAssistError(WLError::unauthorized()));
  EXPECT_FALSE(WLClient::isRetryableAssistError(WLError::badResponse()));
  EXPECT_FALSE(WLClient::isRetryableAssistError(DecodeError("bad")));
}

// ---------------------------------------------------------------------------------------------
// Voice upload

/// Accepts one HTTP/1.1 request on 127.0.0.1 and keeps its raw bytes (the fake server parses
/// multipart bodies away), then answers 200 {"text":"hi"}.
class RawCapture {
 public:
  // The value-initialised address has port zero, so the kernel picks a free loopback port, which
  // getsockname reads back. Serving starts on its own thread right away.
  RawCapture() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("raw capture: no socket");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }
  // The serving thread is joined before the listening socket it polls is closed.
  ~RawCapture() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  Url apiBase() const { return *Url::parse("http://127.0.0.1:" + std::to_string(port_) + "/wendlow/api/v1"); }
  /// Waits for the request and returns its head (request line and headers) and body.
  std::pair<std::string, std::string> request() {
    // Joining first makes sure raw_ is complete. The head keeps the CRLF of its last header line,
    // and the body starts after the blank line. With no blank line, the whole capture is returned
    // as the head.
    if (thread_.joinable()) thread_.join();
    auto end = raw_.find("\r\n\r\n");
    if (end == std::string::npos) return {raw_, ""};
    return {raw_.substr(0, end + 2), raw_.substr(end + 4)};
  }

 private:
  // Waits up to 10 s for one connection and then reads until the head and Content-Length bytes
  // have arrived. For example, a head ending at index 100 with a length of 50 gives want = 154;
  // without a length, reading stops at the head. A 10 s silence or EOF ends the read early. The
  // canned reply's Content-Length of 13 matches the length of its JSON.
  void serveOne() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return;
    int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) return;
    std::size_t want = std::string::npos;
    char buf[65536];
    while (want == std::string::npos || raw_.size() < want) {
      pollfd q{conn, POLLIN, 0};
      if (::poll(&q, 1, 10000) != 1) break;
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      raw_.append(buf, static_cast<std::size_t>(n));
      auto end = raw_.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        std::smatch m;
        std::string head = raw_.substr(0, end);
        if (std::regex_search(head, m, std::regex("\r\ncontent-length: *([0-9]+)", std::regex::icase)))
          want = end + 4 + std::stoul(m[1]);
        else
          want = end + 4;
      }
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"
        "{\"text\":\"hi\"}";
    (void)!::write(conn, reply.data(), reply.size());
    ::close(conn);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string raw_;
};

// The header name must follow a CRLF, so the request line never matches. Case is ignored, and the
// value runs up to the next CR.
std::optional<std::string> headerOf(const std::string& head, const std::string& name) {
  std::smatch m;
  if (std::regex_search(head, m, std::regex("\r\n" + name + ": ([^\r]*)", std::regex::icase))) return m[1].str();
  return std::nullopt;
}

// One plain form field with its trailing CRLF; the closing boundary is added separately.
std::string fieldPart(const std::string& boundary, const std::string& name, const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(VoiceUpload, BodyAndHeadersByteForByte) {
  // The clip holds a NUL, a CRLF and text shaped like the start of a boundary, all of which must
  // pass unchanged.
  const std::string clip("\x00\x01\r\n--wl-\xff", 10);
  struct Case {
    const char* name;
    std::string mimeType;
    std::optional<WLSpeechUpgrade> upgrade;
    std::string fileName;
    std::optional<std::string> account;  // X-Halvorn-Account
    std::optional<std::string> take;     // X-Take-Id and "take_id"
    std::optional<std::string> fast;
  };
  // 129 characters, and takes of that length are dropped.
  const std::string take129(129, 'a');
  std::string longFast, longFastKept;
  for (int i = 0; i < 30000; ++i) longFast += "w\t";
  // longFast is 60000 characters of "w" and tab. Collapsed, it becomes alternating "w" and single
  // spaces, cut to 20000 characters, and the last kept character is a space.
  for (int i = 0; i < 10000; ++i) longFastKept += "w ";  // 20000 characters after collapsing
  // Expected results: the token is trimmed, and a token that is blank or has a line break inside
  // drops every extra. A take that is too long, has a slash or has a blank is dropped while the
  // account is kept. Fast is trimmed, its whitespace runs are collapsed, and a blank fast is
  // dropped. .m4a is used for the MP4 types and .webm for the others.
  const Case cases[] = {
      {"MPEG-4 clip without extras", "audio/mp4", std::nullopt, "clip.m4a", std::nullopt, std::nullopt, std::nullopt},
      {"m4a type", "audio/x-m4a", std::nullopt, "clip.m4a", std::nullopt, std::nullopt, std::nullopt},
      {"WebM clip with every extra", "audio/webm;codecs=opus",
       WLSpeechUpgrade{" acct-tok\n", "take_1.a:b-2", "  hello \t\n world  "}, "clip.webm", "acct-tok", "take_1.a:b-2",
       "hello world"},
      {"token with a line break inside drops everything", "audio/ogg", WLSpeechUpgrade{"acct\ntok", "t1", "fast"},
       "clip.webm", std::nullopt, std::nullopt, std::nullopt},
      {"blank token drops everything", "audio/ogg", WLSpeechUpgrade{" \t ", "t1", "fast"}, "clip.webm", std::nullopt,
       std::nullopt, std::nullopt},
      {"take of 129 characters is dropped", "audio/ogg", WLSpeechUpgrade{"acct", take129, std::nullopt}, "clip.webm",
       "acct", std::nullopt, std::nullopt},
      {"take with a slash is dropped", "audio/ogg", WLSpeechUpgrade{"acct", "a/b", std::nullopt}, "clip.webm", "acct",
       std::nullopt, std::nullopt},
      {"take with a blank is dropped", "audio/ogg", WLSpeechUpgrade{"acct", "a b", std::nullopt}, "clip.webm", "acct",
       std::nullopt, std::nullopt},
      {"blank fast is dropped", "audio/ogg", WLSpeechUpgrade{"acct", std::nullopt, " \n\t "}, "clip.webm", "acct",
       std::nullopt, std::nullopt},
      {"long fast keeps 20000 characters", "audio/ogg", WLSpeechUpgrade{"acct", std::nullopt, longFast}, "clip.webm",
       "acct", std::nullopt, longFastKept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawCapture raw;
    WLClient client(raw.apiBase(), "tok");
    EXPECT_EQ(client.transcribe(clip, c.mimeType, c.upgrade), "hi");
    auto [head, body] = raw.request();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string("POST ") + voicePath + " HTTP/1.1");
    auto contentType = headerOf(head, "Content-Type").value_or("");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(contentType, m, std::regex("multipart/form-data; boundary=(wl-[0-9A-F-]{36})")))
        << contentType;
    const std::string boundary = m[1];
    EXPECT_EQ(headerOf(head, "Authorization"), "Bearer tok");
    EXPECT_EQ(headerOf(head, "X-Reader-Day"), std::nullopt);
    EXPECT_EQ(headerOf(head, "X-Halvorn-Account"), c.account);
    EXPECT_EQ(headerOf(head, "X-Take-Id"), c.take);

    // The audio part comes first, then fast, then take_id, then the closing boundary.
    std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"" +
                           c.fileName + "\"\r\nContent-Type: " + c.mimeType + "\r\n\r\n" + clip + "\r\n";
    if (c.fast) expected += fieldPart(boundary, "fast", *c.fast);
    if (c.take) expected += fieldPart(boundary, "take_id", *c.take);
    expected += "--" + boundary + "--\r\n";
    EXPECT_EQ(body, expected);
  }
}

// On a 2xx status, a missing, wrongly typed or non-JSON text gives an empty transcript. On an
// error status, the body's error text is used, or else a fixed message with the status. A 401 is
// unauthorized with or without a token. Authorization is sent only when there is a token.
TEST(VoiceUpload, AnswersAndFailures) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> token;
    std::optional<std::string> transcript;  // none: fails with `error`
    std::optional<WLError> error;
  };
  const Case cases[] = {
      {"text", Reply::json(R"({"text":"hello"})"), "tok", "hello", std::nullopt},
      {"no text", Reply::json("{}"), "tok", "", std::nullopt},
      {"text of the wrong type", Reply::json(R"({"text":3})"), "tok", "", std::nullopt},
      {"not JSON", Reply::text("<html>", 200), "tok", "", std::nullopt},
      {"413 without JSON", Reply::text("too big", 413), "tok", std::nullopt,
       WLError::server("Transcription failed.", 413)},
      {"500 with an error body", Reply::error(500, "Speech is down"), "tok", std::nullopt,
       WLError::server("Speech is down", 500)},
      {"401 with a token", Reply::error(401, "no"), "voice-token-401", std::nullopt, WLError::unauthorized()},
      {"401 without a token", Reply::error(401, "no"), std::nullopt, std::nullopt, WLError::unauthorized()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.route("POST", voicePath, c.reply);
    WLClient client(server.apiBase(), c.token);
    if (c.transcript) {
      EXPECT_EQ(client.transcribe("clip", "audio/mp4", std::nullopt), *c.transcript);
    } else {
      EXPECT_EQ(thrown<WLError>([&] { client.transcribe("clip", "audio/mp4", std::nullopt); }), c.error);
    }
    EXPECT_EQ(server.lastRequest().hasHeader("authorization"), c.token.has_value());
  }
  // The 401 case's token stays marked after its server is gone.
  EXPECT_TRUE(WLAuthSignal::isRejected("voice-token-401"));
}

// A media type with a CR, an LF or a NUL throws RequestRefused before anything is sent, so the
// server's count stays at zero.
TEST(VoiceUpload, MediaTypeThatCouldBreakThePartHeaderIsRefused) {
  FakeServer server;
  server.route("POST", voicePath, Reply::json(R"({"text":"x"})"));
  WLClient client(server.apiBase(), "tok");
  for (const std::string& type :
       {std::string("audio/mp4\r\nX-Evil: 1"), std::string("audio/webm\n"), std::string("audio\0x", 7)}) {
    // Traced by size, since the type text holds control characters.
    SCOPED_TRACE(type.size());
    EXPECT_TRUE(thrown<RequestRefused>([&] { client.transcribe("clip", type, std::nullopt); }));
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

// description shows only whether a token is held (none for an empty one), shows the take as it is,
// and shows fast only as a character count.
TEST(WLSpeechUpgrade, DescriptionNeverShowsTheToken) {
  EXPECT_EQ((WLSpeechUpgrade{"", std::nullopt, "twelve chars"}.description()),
            "WLSpeechUpgrade(token: none, take: none, fast: 12 chars)");
  EXPECT_EQ((WLSpeechUpgrade{"secret-token", "t1", std::nullopt}.description()),
            "WLSpeechUpgrade(token: held, take: t1, fast: none)");
}

}  // namespace
}  // namespace wendlow
