// Documents filed through the kit over a slow uplink, several dropped together: sent at once, or one
// after another through the upload lane as the app sends them; over HTTP/1.1 and over HTTP/2 with TLS.
// Which are filed, which are cut and when, and what the server got.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Documents/WLUploadLane.h"
#include "support/FakeServer.h"
#include "support/Http2Front.h"
#include "support/ThrottledLink.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FakeServer;
using test::Reply;

struct Filing {
  std::optional<std::string> failure;  // none: filed
  std::chrono::milliseconds after{0};
};

struct Drop {
  std::vector<Filing> filings;
  std::size_t serverFiled = 0;       // uploads the server took whole, at the end
  std::size_t serverFiledAtEnd = 0;  // the same once the link has passed on all it will
  std::uint64_t linkTook = 0;
  std::chrono::milliseconds lastEnd{0};
};

// A link to a fake server that takes bodies in at `bytesPerSecond` through a receive buffer of `queue` bytes
// (the network's queue), straight (HTTP/1.1) or through a TLS front that speaks HTTP/2; the app API's address
// over it.
struct SlowLink {
  SlowLink(const FakeServer& server, bool http2, std::size_t bytesPerSecond, int queue = 4096) {
    if (http2) front.emplace(server.port());
    if (!front || front->ok()) link.emplace(http2 ? front->port() : server.port(), bytesPerSecond, queue);
  }
  // Whether the front is up; a failure of the test when it is not.
  bool ready() const {
    if (link) return true;
    ADD_FAILURE() << front->whyNot();
    return false;
  }
  Url api() const {
    return *Url::parse((front ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(link->port()) +
                       "/wendlow/api/v1");
  }

  std::optional<test::Http2Front> front;
  std::optional<test::ThrottledLink> link;
};

// `files` documents of `bytes` each, filed through the kit over a link that takes `bytesPerSecond` in,
// straight to the server (HTTP/1.1) or through a TLS front that speaks HTTP/2: all at once, or one after
// another through a lane of their own.
Drop fileTogether(int files, std::size_t bytes, std::size_t bytesPerSecond, bool http2, bool inTurn) {
  FakeServer server(FakeServer::Options{false, "", "", std::chrono::seconds(60)});
  const std::string path = test::documentsPath("T1");
  server.route("POST", path, Reply::json(R"({"ok":true})", 201));
  SlowLink slow(server, http2, bytesPerSecond);
  if (!slow.ready()) return {};
  const Url api = slow.api();
  const auto started = Clock::now();
  WLUploadLane lane;
  std::vector<std::promise<void>> turns(static_cast<std::size_t>(files));
  std::vector<WLUploadLane::Ticket> tickets;
  for (auto& turn : turns)
    tickets.push_back(inTurn ? lane.enqueue([&turn] { turn.set_value(); }) : (turn.set_value(), 0));
  std::vector<std::future<Filing>> pending;
  for (int i = 0; i < files; ++i)
    pending.push_back(std::async(std::launch::async, [&, i] {
      turns[static_cast<std::size_t>(i)].get_future().wait();
      Filing f;
      try {
        WLDocuments::upload(std::string(bytes, static_cast<char>('a' + i)), "doc" + std::to_string(i) + ".pdf", "T1",
                            "tok", api, std::nullopt, "other");
      } catch (const std::exception& e) {
        f.failure = e.what();
      }
      f.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (inTurn) lane.end(tickets[static_cast<std::size_t>(i)]);
      return f;
    }));
  Drop run;
  for (auto& p : pending) run.filings.push_back(p.get());
  run.lastEnd = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  auto filed = [&] {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path ? 1 : 0;
    return n;
  };
  run.serverFiled = filed();
  // What the app gave up on may still be on its way: wait until the link holds nothing more for the
  // server, and the server has read it.
  const auto bound = Clock::now() + std::chrono::seconds(2 * files * bytes / bytesPerSecond + 30);
  while (slow.link->inTransit() > 0 && Clock::now() < bound) std::this_thread::sleep_for(100ms);
  run.serverFiledAtEnd = filed();
  run.linkTook = slow.link->taken();
  return run;
}

// The figures at the upload's own idle time-out: two and three documents of 200 KB dropped together on
// links of 2 and 4 KiB a second, sent at once and in turn, over HTTP/1.1 and HTTP/2, beside one alone.
// Minutes long, so run by hand:
//   wendlowkit_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_FiguresOfDocumentsFiledTogether'
TEST(WLDocumentsSlowLink, DISABLED_FiguresOfDocumentsFiledTogether) {
  struct Case {
    int files;
    std::size_t bytesPerSecond;
    bool http2;
    bool inTurn;
  } cases[] = {
      {1, 2048, false, false}, {2, 2048, false, false}, {3, 2048, false, false}, {3, 4096, false, false},
      {2, 2048, false, true},  {3, 2048, false, true},  {3, 4096, false, true},  {1, 2048, true, false},
      {2, 2048, true, false},  {3, 2048, true, false},  {3, 4096, true, false},  {2, 2048, true, true},
      {3, 2048, true, true},   {3, 4096, true, true},
  };
  if (test::Http2Front::program().empty()) GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
  std::vector<std::future<Drop>> runs;
  for (const Case& c : cases)
    runs.push_back(std::async(std::launch::async, fileTogether, c.files, 200'000, c.bytesPerSecond, c.http2, c.inTurn));
  std::cout << "| link | files | sent | each upload | server filed when the last ended | server filed in the end | "
               "link took |\n|---|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Drop r = runs[i].get();
    std::ostringstream row;
    row << std::fixed << std::setprecision(0) << "| " << c.bytesPerSecond / 1024 << " KiB/s "
        << (c.http2 ? "HTTP/2" : "HTTP/1.1") << " | " << c.files << " | " << (c.inTurn ? "in turn" : "at once")
        << " | ";
    for (const Filing& f : r.filings)
      row << (f.failure ? "cut (" + *f.failure + ")" : std::string("filed")) << " at " << f.after.count() / 1000.0
          << " s; ";
    row << " | " << r.serverFiled << " | " << r.serverFiledAtEnd << " | " << r.linkTook << " B |\n";
    std::cout << row.str();
    EXPECT_EQ(r.serverFiledAtEnd, r.serverFiled) << "the server filed an upload the app had given up on";
    if (c.inTurn || c.files == 1) {
      for (const Filing& f : r.filings) EXPECT_FALSE(f.failure) << f.failure.value_or("");
    }
  }
}

// A document over an uplink below the least progress (1 KiB a second), given up on once the window of
// least progress has passed, then a small one after it in the lane. The link takes the bytes in through
// a receive buffer of `queue` bytes: the network's queue, which the app sees acknowledged before the
// server has them. When the app gives up on a body that has left this machine it cannot tell the outcome;
// a row that says failed must never be for a document the server files.
struct GivenUp {
  std::optional<std::string> failure;
  bool outcomeUnknown = false;
  std::chrono::milliseconds after{0};
  std::optional<std::chrono::milliseconds> serverFiled;  // when the server filed it
  std::optional<std::string> nextFailure;
  std::chrono::milliseconds nextAfter{0};
  bool nextServerFiled = false;
};

GivenUp fileBelowTheFloor(std::size_t bytes, std::size_t bytesPerSecond, bool http2, int queue) {
  FakeServer server(FakeServer::Options{false, "", "", std::chrono::seconds(300)});
  const std::string path = test::documentsPath("T1");
  const auto started = Clock::now();
  std::mutex m;
  std::map<std::string, std::chrono::milliseconds> filedAt;
  server.route("POST", path, [&](const test::RecordedRequest& r) {
    std::lock_guard lk(m);
    if (r.part("file"))
      filedAt[r.part("file")->fileName] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return Reply::json(R"({"ok":true})", 201);
  });
  SlowLink slow(server, http2, bytesPerSecond, queue);
  if (!slow.ready()) return {};
  const Url api = slow.api();
  GivenUp run;
  auto upload = [&](std::size_t size, const std::string& name, std::optional<std::string>& failure, bool* unknown) {
    try {
      WLDocuments::upload(std::string(size, 'g'), name, "T1", "tok", api, std::nullopt, "other");
    } catch (const TransportError& e) {
      failure = e.what();
      if (unknown) *unknown = e.outcomeUnknown();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  };
  run.after = upload(bytes, "big.pdf", run.failure, &run.outcomeUnknown);
  run.nextAfter = upload(20'000, "next.pdf", run.nextFailure, nullptr) - run.after;
  const auto bound = Clock::now() + std::chrono::seconds(2 * bytes / bytesPerSecond + 30);
  while (slow.link->inTransit() > 0 && Clock::now() < bound) std::this_thread::sleep_for(100ms);
  std::lock_guard lk(m);
  if (filedAt.count("big.pdf")) run.serverFiled = filedAt["big.pdf"];
  run.nextServerFiled = filedAt.count("next.pdf") > 0;
  return run;
}

// The figures: 100 KB at 700 bytes a second and 150 KB at 900, over HTTP/1.1 and HTTP/2, through a
// shallow queue (4 KiB) and a deep one (64 KiB). Minutes long, so run by hand:
//   wendlowkit_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_FiguresOfADocumentBelowTheFloor'
TEST(WLDocumentsSlowLink, DISABLED_FiguresOfADocumentBelowTheFloor) {
  struct Case {
    std::size_t bytes;
    std::size_t bytesPerSecond;
    bool http2;
    int queue;
  } cases[] = {
      {100'000, 700, false, 4096}, {100'000, 700, true, 4096},   {150'000, 900, false, 4096},
      {150'000, 900, true, 4096},  {100'000, 700, false, 65536}, {100'000, 700, true, 65536},
  };
  if (test::Http2Front::program().empty()) GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
  std::vector<std::future<GivenUp>> runs;
  for (const Case& c : cases)
    runs.push_back(std::async(std::launch::async, fileBelowTheFloor, c.bytes, c.bytesPerSecond, c.http2, c.queue));
  std::cout << "| link | queue | document | told | server filed | next (20 KB) | server filed next |\n"
               "|---|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const GivenUp r = runs[i].get();
    std::ostringstream row;
    row << std::fixed << std::setprecision(0) << "| " << c.bytesPerSecond << " B/s "
        << (c.http2 ? "HTTP/2" : "HTTP/1.1") << " | " << c.queue << " B | " << c.bytes / 1000 << " KB | "
        << (r.failure ? (r.outcomeUnknown ? "unknown (" : "failed (") + *r.failure + ")" : std::string("filed"))
        << " at " << r.after.count() / 1000.0 << " s | "
        << (r.serverFiled ? "at " + std::to_string(r.serverFiled->count() / 1000) + " s" : std::string("no")) << " | "
        << (r.nextFailure ? "failed (" + *r.nextFailure + ")" : std::string("filed")) << " after "
        << r.nextAfter.count() / 1000.0 << " s | " << (r.nextServerFiled ? "yes" : "no") << " |\n";
    std::cout << row.str();
    EXPECT_FALSE(r.failure && !r.outcomeUnknown && r.serverFiled) << "told failed, and filed";
    EXPECT_FALSE(r.nextFailure) << *r.nextFailure;
  }
}

// The figures of one 200 KB document filed over HTTP/2 on a new connection, through a front that runs with
// nghttpx's default limits (10 s for the acknowledgement of its settings among them), at 1.5, 2, 4 and 8 KiB
// a second. Minutes long, so run by hand:
//   wendlowkit_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_FiguresOfADocumentBehindDefaultLimits'
TEST(WLDocumentsSlowLink, DISABLED_FiguresOfADocumentBehindDefaultLimits) {
  if (test::Http2Front::program().empty()) GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
  const std::size_t rates[] = {1536, 2048, 4096, 8192};
  auto run = [](std::size_t bytesPerSecond) {
    FakeServer server(FakeServer::Options{false, "", "", std::chrono::seconds(300)});
    const std::string path = test::documentsPath("T1");
    server.route("POST", path, Reply::json(R"({"ok":true})", 201));
    test::Http2Front front(server.port(), test::Http2Front::Limits::defaults);
    Filing f;
    if (!front.ok()) {
      f.failure = front.whyNot();
      return std::make_pair(f, std::size_t{0});
    }
    test::ThrottledLink link(front.port(), bytesPerSecond);
    const Url api = *Url::parse("https://127.0.0.1:" + std::to_string(link.port()) + "/wendlow/api/v1");
    const auto started = Clock::now();
    try {
      WLDocuments::upload(std::string(200'000, 'f'), "doc.pdf", "T1", "tok", api, std::nullopt, "other");
    } catch (const std::exception& e) {
      f.failure = e.what();
    }
    f.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    std::size_t filed = 0;
    for (const auto& r : server.requests()) filed += r.path == path ? 1 : 0;
    return std::make_pair(f, filed);
  };
  std::vector<std::future<std::pair<Filing, std::size_t>>> runs;
  for (std::size_t rate : rates) runs.push_back(std::async(std::launch::async, run, rate));
  std::cout << "| link | told | server filed |\n|---|---|---|\n";
  for (std::size_t i = 0; i < std::size(rates); ++i) {
    const auto [f, filed] = runs[i].get();
    std::ostringstream row;
    row << std::fixed << std::setprecision(1) << "| " << rates[i] / 1024.0 << " KiB/s HTTP/2 | "
        << (f.failure ? "failed (" + *f.failure + ")" : std::string("filed")) << " at " << f.after.count() / 1000.0
        << " s | " << filed << " |\n";
    std::cout << row.str();
    EXPECT_FALSE(f.failure) << f.failure.value_or("");
    EXPECT_EQ(filed, 1u);
  }
}

}  // namespace
}  // namespace wendlow
