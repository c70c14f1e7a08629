#pragma once
// The process-wide cache of decoded images, keyed by the image URL's text.
//
// The kit holds no drawable image type of its own: the cache is generic over a decoder the app
// supplies, a type with
//
//   using Image = ...;                       // a cheap-to-copy image value
//   std::optional<Image> decode(std::string_view bytes, const WLImageLimits& limits) const;
//
// which gives none for bytes that are not an image or that would need more memory than
// `limits.maxDecodedBytes`.
//
// At most 60 images are kept, evicted first in, first out by first insertion. Every request for a
// URL that is already downloading joins that one download: the first caller downloads on its own
// thread and the others wait on a shared future from their own calls, so N concurrent callers make
// one request and no extra thread is taken for the waiting.

#include <concepts>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendlow {

/// Bounds on one image: the downloaded bytes and the memory its decoded pixels may take.
struct WLImageLimits {
  std::size_t maxDownloadBytes = 20 * 1024 * 1024;
  std::size_t maxDecodedBytes = 128 * 1024 * 1024;
};

template <class D>
concept WLImageDecoder = requires(const D& d, std::string_view bytes, const WLImageLimits& limits) {
  typename D::Image;
  { d.decode(bytes, limits) } -> std::same_as<std::optional<typename D::Image>>;
};

/// A client that can download an absolute URL with a size cap, returning the body bytes or
/// throwing. `WLClient` is one.
template <class C>
concept WLImageFetcher = requires(const C& c, const std::string& url, std::size_t maxBytes) {
  { c.getAbsolute(url, maxBytes) } -> std::convertible_to<std::string>;
};

template <WLImageDecoder Decoder>
class WLImageCache {
 public:
  using Image = typename Decoder::Image;
  static constexpr std::size_t limit = 60;

  explicit WLImageCache(Decoder decoder = {}, WLImageLimits limits = {})
      : decoder_(std::move(decoder)), limits_(limits) {}
  WLImageCache(const WLImageCache&) = delete;
  WLImageCache& operator=(const WLImageCache&) = delete;

  /// The one cache of the process for this decoder, created on first use.
  static WLImageCache& shared() {
    static WLImageCache instance;
    return instance;
  }

  /// The stored image, without touching the network or the eviction order.
  std::optional<Image> cachedImage(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = images_.find(key);
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }

  /// Inserts or replaces the image; a replaced key keeps its place in the eviction order.
  void store(Image image, const std::string& key) {
    std::lock_guard lock(mutex_);
    storeLocked(std::move(image), key);
  }

  /// The image at `url`: stored, joined to the running download, or downloaded now through
  /// `client.getAbsolute`. Never throws: every failure gives none, is not remembered, and the
  /// next request tries again. Blocks the calling thread; call it from a worker thread.
  template <WLImageFetcher Client>
  std::optional<Image> image(const std::string& url, const Client& client) {
    std::promise<std::optional<Image>> promise;
    {
      std::unique_lock lock(mutex_);
      if (auto it = images_.find(url); it != images_.end()) return it->second;
      if (auto it = inFlight_.find(url); it != inFlight_.end()) {
        std::shared_future<std::optional<Image>> running = it->second;
        ++joined_;
        lock.unlock();
        running.wait();
        lock.lock();
        --joined_;
        lock.unlock();
        return running.get();
      }
      inFlight_.emplace(url, promise.get_future().share());
    }

    std::optional<Image> result;
    try {
      std::string bytes = client.getAbsolute(url, limits_.maxDownloadBytes);
      if (bytes.size() <= limits_.maxDownloadBytes) result = decoder_.decode(bytes, limits_);
    } catch (...) {
      result.reset();
    }

    {
      // One step: the key leaves the in-flight map and, on success, enters the store. Whatever
      // happens here, the joined callers are answered below.
      std::lock_guard lock(mutex_);
      inFlight_.erase(url);
      if (result) {
        try {
          storeLocked(*result, url);
        } catch (...) {
        }
      }
    }
    promise.set_value(result);
    return result;
  }

  /// Keys from oldest to newest.
  std::vector<std::string> keys() const {
    std::lock_guard lock(mutex_);
    return {order_.begin(), order_.end()};
  }

  std::size_t inFlightCount() const {
    std::lock_guard lock(mutex_);
    return inFlight_.size();
  }

  /// Callers now waiting on a download another caller runs.
  std::size_t joinedCount() const {
    std::lock_guard lock(mutex_);
    return joined_;
  }

  /// Drops every stored image; running downloads go on.
  void removeAll() {
    std::lock_guard lock(mutex_);
    images_.clear();
    order_.clear();
  }

  const WLImageLimits& limits() const { return limits_; }

 private:
  void storeLocked(Image image, const std::string& key) {
    auto [it, inserted] = images_.insert_or_assign(key, std::move(image));
    if (inserted) order_.push_back(key);
    while (order_.size() > limit) {
      images_.erase(order_.front());
      order_.pop_front();
    }
  }

  const Decoder decoder_;
  const WLImageLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Image, std::less<>> images_;
  std::deque<std::string> order_;
  std::size_t joined_ = 0;
  std::map<std::string, std::shared_future<std::optional<Image>>, std::less<>> inFlight_;
};

}  // namespace wendlow
