#pragma once
// The state behind a view that shows the image at a URL through the image cache.
//
// The view calls `start` whenever its URL changes (and when it first appears). A cached image, or
// no URL at all, is settled at once; otherwise `start` hands back a pending load that the view runs
// on a worker thread (`fetch`) and applies back on its own thread (`finish`). Each start takes a
// new load generation, so a slow result for an earlier URL never replaces the current one.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "WendlowKit/Enrichment/WLImageCache.h"

namespace wendlow {

/// A counter of loads: each `begin` makes every earlier ticket stale. Safe from any thread.
class WLImageLoadGeneration {
 public:
  using Ticket = std::uint64_t;
  Ticket begin() { return current_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  bool isCurrent(Ticket ticket) const { return current_.load(std::memory_order_acquire) == ticket; }

 private:
  std::atomic<Ticket> current_{0};
};

template <WLImageDecoder Decoder>
class WLAsyncImageState {
 public:
  using Image = typename Decoder::Image;
  using Cache = WLImageCache<Decoder>;

  struct PendingLoad {
    WLImageLoadGeneration::Ticket ticket;
    std::string url;
  };

  explicit WLAsyncImageState(Cache& cache = Cache::shared()) : cache_(&cache) {}

  /// The image on screen; kept while a new URL loads and when the URL goes away.
  const std::optional<Image>& image() const { return image_; }
  /// True once the latest load has ended, with or without an image.
  bool finished() const { return finished_; }

  /// Starts showing `url`. Returns the load to run, or none when the state is already settled.
  std::optional<PendingLoad> start(const std::optional<std::string>& url) {
    auto ticket = generation_.begin();
    if (!url) {
      finished_ = true;
      return std::nullopt;
    }
    finished_ = false;
    if (auto cached = cache_->cachedImage(*url)) {
      image_ = std::move(cached);
      finished_ = true;
      return std::nullopt;
    }
    return PendingLoad{ticket, *url};
  }

  /// Runs a pending load; blocks, call it from a worker thread.
  template <WLImageFetcher Client>
  std::optional<Image> fetch(const PendingLoad& load, const Client& client) const {
    return cache_->image(load.url, client);
  }

  /// Applies a finished load; a load that is no longer the latest is dropped. Returns whether it
  /// was applied.
  bool finish(const PendingLoad& load, std::optional<Image> result) {
    if (!generation_.isCurrent(load.ticket)) return false;
    image_ = std::move(result);
    finished_ = true;
    return true;
  }

 private:
  Cache* cache_;
  WLImageLoadGeneration generation_;
  std::optional<Image> image_;
  bool finished_ = false;
};

}  // namespace wendlow
