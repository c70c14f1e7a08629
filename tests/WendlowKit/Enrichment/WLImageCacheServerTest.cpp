// The image cache downloading through the API client from a fake server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Enrichment/WLImageCache.h"
#include "support/Eventually.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

// The decoder accepts bytes that start with the four-byte PNG signature prefix and returns the
// rest as the image. It ignores the limits, so any size rejection in these tests comes from the
// cache's download cap.
struct PngMagicDecoder {
  using Image = std::string;
  std::optional<Image> decode(std::string_view bytes, const WLImageLimits&) const {
    if (bytes.substr(0, 4) != "\x89PNG") return std::nullopt;
    return std::string(bytes.substr(4));
  }
};
using Cache = WLImageCache<PngMagicDecoder>;

using test::eventually;

// A one-shot latch: wait blocks until open is called, and after that every wait returns at once.
// The flag is set under the lock before notify_all, so a waiter cannot miss the wake-up.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The route blocks at the gate, so all six loads are in flight together. eventually waits until
// the server has seen one request and five callers have joined it, and only then releases the
// reply.
TEST(WLImageCacheServer, ConcurrentLoadsOfOneUrlMakeOneRequest) {
  FakeServer server;
  Gate gate;
  server.route("GET", "/img/one.png", [&](const test::RecordedRequest&) {
    gate.wait();
    return Reply::text("\x89PNGone", 200, "image/png");
  });
  WLClient client(server.apiBase(), std::string("image-token"));
  Cache cache;
  const std::string url = server.origin() + "/img/one.png";
  constexpr int kLoads = 6;
  std::vector<std::optional<std::string>> results(kLoads);
  std::vector<std::thread> loads;
  for (int i = 0; i < kLoads; ++i) loads.emplace_back([&, i] { results[i] = cache.image(url, client); });
  ASSERT_TRUE(eventually([&] { return server.requestCount() == 1 && cache.joinedCount() == kLoads - 1; }));
  gate.open();
  for (auto& t : loads) t.join();
  EXPECT_EQ(server.requestCount(), 1u);
  for (const auto& r : results) EXPECT_EQ(r, "one");
  EXPECT_EQ(cache.cachedImage(url), "one");
  // The URL is on the API client's own origin, so the bearer token is attached.
  EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer image-token") << "the API's origin gets the token";

  // A repeat load after success is served from the store.
  cache.image(url, client);
  EXPECT_EQ(server.requestCount(), 1u) << "a stored image costs no request";
}

TEST(WLImageCacheServer, TokenGoesOnlyToTheApiOrigin) {
  FakeServer api, other;
  api.route("GET", "/a.png", Reply::text("\x89PNGa", 200, "image/png"));
  other.route("GET", "/b.png", Reply::text("\x89PNGb", 200, "image/png"));
  WLClient client(api.apiBase(), std::string("image-token"));
  Cache cache;
  EXPECT_EQ(cache.image(api.origin() + "/a.png", client), "a");
  EXPECT_TRUE(api.lastRequest().hasHeader("Authorization"));
  EXPECT_EQ(cache.image(other.origin() + "/b.png", client), "b");
  // The other server differs only by port, yet it gets no Authorization header.
  EXPECT_FALSE(other.lastRequest().hasHeader("Authorization")) << "another port is another origin";

  WLClient otherToken(api.apiBase(), std::string("another"));
  // Entries are keyed by URL alone, so a client with another token reuses the stored image, and
  // the api server still counts one request.
  EXPECT_EQ(cache.image(api.origin() + "/a.png", otherToken), "a") << "one entry whatever the token";
  EXPECT_EQ(api.requestCount(), 1u);
}

TEST(WLImageCacheServer, FailuresAndUnauthorized) {
  FakeServer server;
  server.route("GET", "/junk.png", Reply::text("<html>", 200));
  server.route("GET", "/missing.png", Reply::error(404, "none"));
  server.route("GET", "/expired.png", Reply::error(401, "expired"));
  server.route("GET", "/huge.png", Reply::text("\x89PNG" + std::string(4096, 'x'), 200, "image/png"));
  WLClient client(server.apiBase(), std::string("expired-image-token"));
  // The first limit (1024) is the download cap, so the 4-byte prefix plus 4096 bytes of huge.png
  // exceeds it. junk.png lacks the prefix, and missing.png is a 404.
  Cache cache(PngMagicDecoder{}, WLImageLimits{1024, 1 << 20});
  for (const char* path : {"/junk.png", "/missing.png", "/huge.png"}) {
    EXPECT_FALSE(cache.image(server.origin() + path, client)) << path;
    EXPECT_FALSE(cache.image(server.origin() + path, client)) << path;
  }
  // Three paths asked twice each make six requests, since no failure is stored.
  EXPECT_EQ(server.requestCount(), 6u) << "failures are not remembered";
  // A 404 or a bad body does not mark the token rejected; only the 401 below does.
  EXPECT_FALSE(WLAuthSignal::isRejected("expired-image-token"));

  EXPECT_FALSE(cache.image(server.origin() + "/expired.png", client));
  EXPECT_TRUE(WLAuthSignal::isRejected("expired-image-token")) << "a 401 on the API's origin records the token";
  // After all these failures the store holds no entry and no download is left in flight.
  EXPECT_TRUE(cache.keys().empty());
  EXPECT_EQ(cache.inFlightCount(), 0u);

  // A string that is not a URL and a file URL both give no image.
  EXPECT_FALSE(cache.image("not a url", client));
  EXPECT_FALSE(cache.image("file:///etc/passwd", client));
}

}  // namespace
}  // namespace wendlow
