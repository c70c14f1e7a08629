/*
 * Checks WLImageCache on its own, with a text decoder and a fake fetcher, along with
 * WLAsyncImageState and WLImageLoadGeneration built on top of it. The cache keeps at most sixty
 * images in insertion order. It downloads through any object with getAbsolute(url, maxBytes), and
 * it merges concurrent asks for one URL into a single download that joined callers wait on. The
 * async state hands out a ticket per start and accepts a finish only for the latest ticket.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "WendlowKit/Enrichment/WLAsyncImage.h"
#include "WendlowKit/Enrichment/WLImageCache.h"
#include "support/Eventually.h"

namespace wendlow {
namespace {

/// Images are the bytes after "IMG:"; anything else is not an image.
struct TextImageDecoder {
  using Image = std::string;
  // Rejects input without the "IMG:" prefix, and input longer than maxDecodedBytes (counted before
  // the prefix is stripped).
  std::optional<Image> decode(std::string_view bytes, const WLImageLimits& limits) const {
    if (bytes.substr(0, 4) != "IMG:") return std::nullopt;
    if (bytes.size() > limits.maxDecodedBytes) return std::nullopt;
    return std::string(bytes.substr(4));
  }
};
using Cache = WLImageCache<TextImageDecoder>;

/// A fetcher that answers from a table, counts requests and can hold them at a gate.
class FakeFetcher {
 public:
  // Counts the request and records the cap before waiting, so tests can see a call is in flight
  // while it is held. wait releases the mutex, so other callers can arrive and be counted. URLs
  // containing "fail" throw, those with "junk" return a non-image, and the rest echo the URL
  // behind "IMG:".
  std::string getAbsolute(const std::string& url, std::size_t maxBytes) const {
    std::unique_lock lock(mutex_);
    ++requests_;
    lastCap_ = maxBytes;
    cv_.wait(lock, [&] { return open_; });
    if (url.find("fail") != std::string::npos) throw std::runtime_error("offline");
    if (url.find("junk") != std::string::npos) return "<html>";
    return "IMG:" + url;
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t lastCap() const {
    std::lock_guard lock(mutex_);
    return lastCap_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable int requests_ = 0;
  mutable std::size_t lastCap_ = 0;
  // The fetcher starts open, so only tests that call close make requests block.
  bool open_ = true;
};

using test::eventually;

TEST(WLImageCache, KeepsTheLatestSixtyFirstInFirstOut) {
  Cache cache;
  // store takes the image first and the key second. Storing 61 keys (k0 to k60) drops k0, the
  // oldest.
  for (int i = 0; i < 61; ++i) cache.store("img" + std::to_string(i), "k" + std::to_string(i));
  EXPECT_FALSE(cache.cachedImage("k0")) << "the 61st key pushes out the first";
  EXPECT_EQ(cache.cachedImage("k1"), "img1");
  auto keys = cache.keys();
  ASSERT_EQ(keys.size(), 60u);
  EXPECT_EQ(keys.front(), "k1");
  EXPECT_EQ(keys.back(), "k60");

  // Reading does not protect; storing again replaces the image but keeps the place.
  EXPECT_TRUE(cache.cachedImage("k1"));
  // Replacing k2 keeps the count at 60 and keeps k2's original place in the order.
  cache.store("newer", "k2");
  EXPECT_EQ(cache.keys().size(), 60u);
  // k61 evicts k1 even though k1 was just read, which shows that a read does not count as a use.
  cache.store("x", "k61");
  EXPECT_FALSE(cache.cachedImage("k1"));
  // k62 then evicts k2 even though k2 was replaced after k1's insertion, because replacement kept
  // its slot.
  cache.store("y", "k62");
  EXPECT_FALSE(cache.cachedImage("k2")) << "a replaced key is evicted as early as before";
  EXPECT_EQ(cache.keys().front(), "k3");
}

TEST(WLImageCache, DownloadsDecodesAndStores) {
  // The first limit, 64, reaches the fetcher as maxBytes, and the decoder checks the second limit,
  // 1024.
  Cache cache(TextImageDecoder{}, WLImageLimits{64, 1024});
  FakeFetcher fetcher;
  EXPECT_EQ(cache.image("https://a/1.png", fetcher), "https://a/1.png");
  EXPECT_EQ(fetcher.lastCap(), 64u) << "the download cap is handed to the client";
  EXPECT_EQ(cache.image("https://a/1.png", fetcher), "https://a/1.png");
  EXPECT_EQ(fetcher.requests(), 1) << "the second ask is a hit";
  // The query string makes a new key, so a second download happens.
  EXPECT_TRUE(cache.image("https://a/1.png?v=2", fetcher)) << "any different character is a different key";
  EXPECT_EQ(fetcher.requests(), 2);
}

TEST(WLImageCache, FailuresGiveNoneAndAreNotRemembered) {
  // The fetcher ignores maxBytes, and the "IMG:" + URL body (about 43 bytes) is under the
  // decoder's 1024. So the third URL's failure must come from the cache checking the 20-byte
  // download cap itself.
  Cache cache(TextImageDecoder{}, WLImageLimits{20, 1024});
  FakeFetcher fetcher;
  const char* failing[] = {"https://a/fail", "https://a/junk", "https://a/longer-than-the-download-cap"};
  for (const char* url : failing) {
    EXPECT_FALSE(cache.image(url, fetcher)) << url;
    EXPECT_FALSE(cache.image(url, fetcher)) << url;
    EXPECT_EQ(cache.inFlightCount(), 0u);
  }
  // Three URLs asked twice each make six requests, and nothing is stored.
  EXPECT_EQ(fetcher.requests(), 6) << "each failure is tried again on the next ask";
  EXPECT_TRUE(cache.keys().empty());
}

TEST(WLImageCache, ADecoderThatThrowsGivesNone) {
  struct ThrowingDecoder {
    using Image = int;
    // Throwing bad_alloc from decode still gives none, and the in-flight entry is cleared.
    std::optional<int> decode(std::string_view, const WLImageLimits&) const { throw std::bad_alloc(); }
  };
  WLImageCache<ThrowingDecoder> cache;
  FakeFetcher fetcher;
  EXPECT_FALSE(cache.image("https://a/1", fetcher));
  EXPECT_EQ(cache.inFlightCount(), 0u);
}

// The test runs once for a URL that succeeds and once for one that throws, to show both outcomes
// are shared. The closed fetcher holds the first request until all seven other callers have joined
// it.
TEST(WLImageCache, ConcurrentAsksShareOneDownload) {
  for (const char* url : {"https://a/shared.png", "https://a/fail"}) {
    Cache cache;
    FakeFetcher fetcher;
    fetcher.close();
    constexpr int kCallers = 8;
    std::vector<std::optional<std::string>> results(kCallers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) threads.emplace_back([&, i] { results[i] = cache.image(url, fetcher); });
    ASSERT_TRUE(eventually([&] { return fetcher.requests() == 1 && cache.joinedCount() == kCallers - 1; }));
    fetcher.open();
    for (auto& t : threads) t.join();
    EXPECT_EQ(fetcher.requests(), 1) << url;
    for (const auto& r : results) EXPECT_EQ(r, results[0]) << url;
    EXPECT_EQ(results[0].has_value(), std::string(url).find("fail") == std::string::npos);
    // Both counters drop back to zero once the shared download ends, whatever its result.
    EXPECT_EQ(cache.inFlightCount(), 0u);
    EXPECT_EQ(cache.joinedCount(), 0u);
  }
}

TEST(WLAsyncImageState, ShowsCachedAndKeepsTheOldImageWhileLoading) {
  Cache cache;
  FakeFetcher fetcher;
  // Before any start the state is not finished and shows no image.
  WLAsyncImageState<TextImageDecoder> view(cache);
  EXPECT_FALSE(view.finished());

  EXPECT_FALSE(view.start(std::nullopt)) << "no URL settles at once without a request";
  EXPECT_TRUE(view.finished());
  EXPECT_FALSE(view.image());

  // A URL not in the cache returns a ticket. The caller fetches through the cache, then finishes
  // with that ticket.
  auto first = view.start(std::string("https://a/1"));
  ASSERT_TRUE(first);
  EXPECT_FALSE(view.finished());
  EXPECT_TRUE(view.finish(*first, view.fetch(*first, fetcher)));
  EXPECT_EQ(view.image(), "https://a/1");
  EXPECT_TRUE(view.finished());

  auto second = view.start(std::string("https://a/2"));
  ASSERT_TRUE(second);
  EXPECT_EQ(view.image(), "https://a/1") << "the old image stays while the new one loads";
  EXPECT_FALSE(view.finished());

  // Storing a3 directly lets the next start show it at once without a ticket. That supersedes the
  // ticket for a2, so its late finish is refused and the image stays "cached".
  cache.store("cached", "https://a/3");
  EXPECT_FALSE(view.start(std::string("https://a/3"))) << "a cached URL shows at once";
  EXPECT_EQ(view.image(), "cached");
  EXPECT_TRUE(view.finished());
  EXPECT_FALSE(view.finish(*second, view.fetch(*second, fetcher))) << "a stale result is dropped";
  EXPECT_EQ(view.image(), "cached");

  EXPECT_FALSE(view.start(std::nullopt));
  EXPECT_EQ(view.image(), "cached") << "losing the URL keeps the image";
  EXPECT_TRUE(view.finished());

  // A failed fetch still finishes the current ticket and clears the image. The three requests are
  // a1, a2 (fetched though stale) and the failing URL.
  auto failing = view.start(std::string("https://a/fail"));
  ASSERT_TRUE(failing);
  EXPECT_TRUE(view.finish(*failing, view.fetch(*failing, fetcher)));
  EXPECT_FALSE(view.image());
  EXPECT_TRUE(view.finished());
  EXPECT_EQ(fetcher.requests(), 3);
}

TEST(WLImageLoadGeneration, OnlyTheLatestTicketIsCurrent) {
  // Each begin supersedes every earlier ticket.
  WLImageLoadGeneration g;
  auto a = g.begin();
  EXPECT_TRUE(g.isCurrent(a));
  auto b = g.begin();
  EXPECT_FALSE(g.isCurrent(a));
  EXPECT_TRUE(g.isCurrent(b));
}

}  // namespace
}  // namespace wendlow
