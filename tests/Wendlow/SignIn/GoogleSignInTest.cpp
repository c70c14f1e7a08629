#include "WendlowKit/Coding/Json.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include "../Core/AppModelFixture.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/SignIn/GoogleSignIn.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "support/Loopback.h"

namespace wendlow {
namespace {

using testing::spinUntil;

constexpr const char* clientId = "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

// Everything `fd` receives until the far end closes it (or 10 s pass without a byte).
std::string readToClose(int fd) {
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  return answer;
}

// What a browser gets for `request` sent to 127.0.0.1:`port`: the whole answer up to the close, or
// "refused" when nothing listens. Runs on its own thread while the event loop turns here.
std::string exchange(std::uint16_t port, std::string request, bool closeAfterSending = false) {
  auto reply = std::async(std::launch::async, [port, request, closeAfterSending] {
    int fd = test::connectToLoopback(port);
    if (fd < 0) return std::string("refused");
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (closeAfterSending) ::shutdown(fd, SHUT_WR);
    std::string answer = readToClose(fd);
    ::close(fd);
    return answer;
  });
  spinUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return reply.get();
}

// What the browser on `fd`, its request already sent, reads up to the close, while the event loop turns here.
std::string answerTo(int fd) {
  auto reply = std::async(std::launch::async, [fd] { return readToClose(fd); });
  spinUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return reply.get();
}

// A request head as the browser sends it to the listener at `port`.
std::string get(std::uint16_t port, const std::string& target, const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

std::string stateOf(const std::string& url) {
  std::size_t at = url.find("&state=") + 7;
  return url.substr(at, url.find('&', at) - at);
}

class GoogleSignInTest : public ::testing::Test {
 protected:
  std::vector<std::string> opened;
  bool browserOpens = true;
  GoogleOAuth::Config config = GoogleOAuth::standardConfig(clientId, "http://127.0.0.1:9");

  void SetUp() override {
    UrlOpener::setLauncherForTesting([this](const std::string& url) {
      opened.push_back(url);
      return browserOpens;
    });
  }
  void TearDown() override {
    GoogleSignIn::shared().cancelPendingAttempt();
    UrlOpener::setLauncherForTesting({});
  }
  static std::string failureOf(QFuture<std::string>& future) {
    if (!spinUntil([&] { return future.isFinished(); })) return "still waiting";
    try {
      return "code " + future.result();
    } catch (const SignInCancelled&) {
      return "cancelled";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(GoogleSignInTest, TheListenerTakesOneCallbackAndCloses) {
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "verifier");
  ASSERT_EQ(opened.size(), 1u);
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  EXPECT_EQ(attempt.redirect, GoogleOAuth::redirectUri(port));
  EXPECT_NE(opened[0].find("redirect_uri=http://127.0.0.1:" + std::to_string(port) + "/oauth2redirect&"),
            std::string::npos);
  const std::string state = stateOf(opened[0]);
  ASSERT_EQ(state.size(), 32u);

  // The browser's extra requests and a foreign state are answered and change nothing.
  EXPECT_TRUE(exchange(port, get(port, "/favicon.ico")).starts_with("HTTP/1.1 404"));
  EXPECT_TRUE(exchange(port, get(port, "/oauth2redirect?state=other&code=x")).starts_with("HTTP/1.1 400"));
  EXPECT_TRUE(
      exchange(port, get(port, "/oauth2redirect?state=" + state + "&code=x", "POST")).starts_with("HTTP/1.1 405"));
  // A page that had its own host name resolve to 127.0.0.1 names that host: refused.
  EXPECT_TRUE(exchange(port, "GET /oauth2redirect?state=" + state +
                                 "&code=x HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n")
                  .starts_with("HTTP/1.1 400"));
  EXPECT_TRUE(exchange(port, std::string(9000, 'A')).starts_with("HTTP/1.1 431"));
  EXPECT_EQ(exchange(port, "GET /oauth2redirect?state=" + state, true), "");  // no full head: closed unanswered
  EXPECT_FALSE(attempt.code.isFinished());
  EXPECT_TRUE(GoogleSignIn::shared().waiting());

  std::string answer = exchange(port, get(port, "/oauth2redirect?state=" + state + "&code=4%2F0Ab"));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("You can close this tab"), std::string::npos);
  EXPECT_EQ(failureOf(attempt.code), "code 4/0Ab");
  EXPECT_FALSE(GoogleSignIn::shared().waiting());
  EXPECT_EQ(exchange(port, get(port, "/oauth2redirect?state=" + state + "&code=again")), "refused");
}

TEST_F(GoogleSignInTest, ANewerAttemptOrACancelEndsTheWaitingOne) {
  GoogleSignIn::Attempt first = GoogleSignIn::shared().start(config, "v1");
  const std::uint16_t firstPort = GoogleSignIn::shared().listeningPort().value();
  GoogleSignIn::Attempt second = GoogleSignIn::shared().start(config, "v2");
  EXPECT_EQ(failureOf(first.code), "cancelled");
  EXPECT_NE(stateOf(opened[0]), stateOf(opened[1]));
  EXPECT_NE(opened[0].substr(opened[0].find("code_challenge=")), opened[1].substr(opened[1].find("code_challenge=")));
  EXPECT_EQ(exchange(firstPort, get(firstPort, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=c")), "refused");
  EXPECT_FALSE(second.code.isFinished());

  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  GoogleSignIn::shared().cancelPendingAttempt();
  EXPECT_EQ(failureOf(second.code), "cancelled");
  EXPECT_EQ(exchange(port, get(port, "/favicon.ico")), "refused");
  GoogleSignIn::shared().cancelPendingAttempt();  // nothing waits: nothing happens
}

TEST_F(GoogleSignInTest, AttemptsThatCannotStartEndAtOnce) {
  struct Case {
    const char* name;
    bool configured, browser;
    std::string_view outcome;
  } cases[] = {
      {"no client id", false, true, GoogleOAuth::notConfigured},
      {"no browser", true, false, GoogleOAuth::couldNotOpenBrowser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleOAuth::Config config = this->config;
    if (!c.configured) config.clientId.clear();
    browserOpens = c.browser;
    GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
    EXPECT_EQ(failureOf(attempt.code), c.outcome);
    EXPECT_FALSE(GoogleSignIn::shared().waiting());
  }
}

TEST_F(GoogleSignInTest, TheCallbackOfAnAccessDeniedEndsAsCancelled) {
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  std::string answer = exchange(port, get(port, "/oauth2redirect?error=access_denied&state=" + stateOf(opened[0])));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_EQ(failureOf(attempt.code), "cancelled");
}

// Connections held open without a word cannot keep the browser out: the oldest silent one makes
// room for each newcomer, and the browser's request is answered.
TEST_F(GoogleSignInTest, HeldOpenConnectionsDoNotKeepTheBrowserOut) {
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  std::vector<int> held;
  for (int i = 0; i < 40; ++i) {
    int fd = test::connectToLoopback(port);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  // The listener takes them in as the event loop turns.
  spinUntil([] { return false; }, std::chrono::milliseconds(200));
  std::string answer = exchange(port, get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=c-1"));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_EQ(failureOf(attempt.code), "code c-1");
  for (int fd : held) ::close(fd);
}

// A flood of new connections going on while the browser sends its request, each of them silent or
// sending the start of a request and then waiting: the browser's whole head has arrived, so newcomers
// push out the others, never it, and the redirect is answered within the browser's patience.
TEST_F(GoogleSignInTest, AFloodOfNewConnectionsDoesNotPushTheBrowserOut) {
  for (const std::string opening : {"", "GET /oauth2redirect?state=x HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: a\r\n"}) {
    SCOPED_TRACE("the flood sends \"" + opening + "\"");
    opened.clear();
    GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
    const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
    std::atomic<bool> stop = false;
    std::atomic<long> connected = 0;
    auto flood = [&] {
      std::deque<int> held;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!stop && std::chrono::steady_clock::now() < until) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{0, 200000};  // a connect that waits for room in the backlog gives up soon
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
          ++connected;
          if (!opening.empty()) ::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
          held.push_back(fd);
        } else {
          ::close(fd);
        }
        if (held.size() > 100) {
          ::close(held.front());
          held.pop_front();
        }
      }
      for (int fd : held) ::close(fd);
    };
    std::thread first(flood), second(flood);
    spinUntil([&] { return connected > 200; });
    const auto began = std::chrono::steady_clock::now();
    std::string answer = exchange(port, get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=c-2"));
    const auto took = std::chrono::steady_clock::now() - began;
    stop = true;
    first.join();
    second.join();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_EQ(failureOf(attempt.code), "code c-2");
    EXPECT_LT(took, std::chrono::seconds(8)) << "the browser gives up after a few seconds";
  }
}

// On a busy machine the browser's thread may not run for a while between making its connection and
// sending its request, while the listener takes in many more connections: those newcomers do not push
// the browser out before it has had its moment to send, and its late request is answered.
TEST_F(GoogleSignInTest, ABrowserThatSendsLateIsNotPushedOutByNewcomers) {
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  const int browser = test::connectToLoopback(port);
  ASSERT_GE(browser, 0);
  // The listener takes connections in the order they were made: the browser's first, then the others.
  std::vector<int> newcomers;
  for (int i = 0; i < 40; ++i) {
    int fd = test::connectToLoopback(port);
    ASSERT_GE(fd, 0);
    if (i % 2) ::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
    newcomers.push_back(fd);
  }
  spinUntil([] { return false; }, std::chrono::milliseconds(200));
  const std::string redirect = get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=c-4");
  ASSERT_EQ(::send(browser, redirect.data(), redirect.size(), MSG_NOSIGNAL), static_cast<ssize_t>(redirect.size()))
      << "the browser's connection was closed before it sent";
  const std::string answer = answerTo(browser);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << "the browser got: \"" << answer << "\"";
  EXPECT_EQ(failureOf(attempt.code), "code c-4");
  ::close(browser);
  for (int fd : newcomers) ::close(fd);
}

// The browser's whole redirect is in, not read yet, when more connections than the listener keeps
// arrive, each having sent a request line or part of a head: they make room among themselves.
TEST_F(GoogleSignInTest, HeadsThatStopHalfwayNeverPushOutACompleteRedirect) {
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  // All of it before the event loop turns: the listener meets them in one batch, the browser first.
  const int browser = test::connectToLoopback(port);
  ASSERT_GE(browser, 0);
  const std::string redirect = get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=c-3");
  ASSERT_EQ(::send(browser, redirect.data(), redirect.size(), MSG_NOSIGNAL), static_cast<ssize_t>(redirect.size()));
  std::vector<int> halfway;
  for (int i = 0; i < 40; ++i) {
    int fd = test::connectToLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string part =
        i % 2 ? "GET /oauth2redirect?state=x HTTP/1.1\r\n" : "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    halfway.push_back(fd);
  }
  // The browser reads its answer while the event loop turns here.
  const std::string answer = answerTo(browser);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_EQ(failureOf(attempt.code), "code c-3");
  ::close(browser);
  for (int fd : halfway) ::close(fd);
}

// Another local user who read the authorize address (the opener's arguments are public) and sends
// the redirect with the right state: their connection is closed unanswered before a byte is read,
// logged, and the attempt waits on for this user's browser. Root plays the second user with setuid.
TEST_F(GoogleSignInTest, AnotherLocalUsersConnectionIsClosedUnanswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as a second local user (setuid to 65534)";
  std::vector<std::string> log;
  DiagLog::observeForTesting([&](const std::string& line) { log.push_back(line); });
  GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, "v");
  const std::uint16_t port = GoogleSignIn::shared().listeningPort().value();
  const std::string injected = get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=theirs");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Plain system calls only: this is a copy of a threaded process.
    ::close(report[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = test::connectToLoopback(port);
    if (fd < 0) ::_exit(4);
    if (::send(fd, injected.data(), injected.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(injected.size())) ::_exit(5);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[256];
    ssize_t total = 0;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) total += n;
    const char answered = total > 0 ? 'y' : 'n';
    ::_exit(::write(report[1], &answered, 1) == 1 ? 0 : 6);
  }
  ::close(report[1]);
  int status = 0;
  spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  char answered = '?';
  const bool reported = ::read(report[0], &answered, 1) == 1;
  ::close(report[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system does not let root setuid to 65534";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && reported) << "the second user's run failed";
  EXPECT_EQ(answered, 'n') << "another user's connection was answered";
  EXPECT_FALSE(attempt.code.isFinished());
  EXPECT_TRUE(GoogleSignIn::shared().waiting());
  EXPECT_EQ(log, std::vector<std::string>{
                     "google: closed a connection to the sign-in listener from another local user (uid 65534)"});

  // This user's browser still finishes the sign-in.
  std::string answer = exchange(port, get(port, "/oauth2redirect?state=" + stateOf(opened[0]) + "&code=mine"));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_EQ(failureOf(attempt.code), "code mine");
  DiagLog::observeForTesting({});
}

}  // namespace
}  // namespace wendlow
