#pragma once
// A widget that shows the image at a URL through the process's image cache: the caller's content
// widget once the image is there, the caller's placeholder until then (told whether the latest load
// has ended). Downloads run on the network pool and go through the API client's absolute GET, so
// images on the API's own origin carry the session token and others go out without credentials.
//
// Images are decoded with Qt's image readers under a memory limit: an image whose pixels would
// take more than the cache's `maxDecodedBytes` is refused before it is decoded.

#include "WendlowKit/Coding/Json.h"

#include <QImage>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Enrichment/WLAsyncImage.h"
#include "WendlowKit/Enrichment/WLImageCache.h"

namespace wendlow {

/// Bytes to a `QImage`; none for bytes that are no image, or whose pixels would need more memory
/// than `limits.maxDecodedBytes`.
struct WLQImageDecoder {
  using Image = QImage;
  std::optional<QImage> decode(std::string_view bytes, const WLImageLimits& limits) const;
};

using WLQImageCache = WLImageCache<WLQImageDecoder>;

class WLAsyncImage : public QWidget {
  Q_OBJECT
 public:
  /// Builds the view for a loaded image.
  using Content = std::function<QWidget*(const QImage& image)>;
  /// Builds the view shown while there is no image; its argument is `finished`.
  using Placeholder = std::function<QWidget*(bool finished)>;

  /// `cache` must outlive the widget and its downloads (the shared one does). `apiBase` none: the
  /// service's own API base.
  WLAsyncImage(std::optional<std::string> url, std::optional<std::string> token, Content content,
               Placeholder placeholder, QWidget* parent = nullptr, WLQImageCache& cache = WLQImageCache::shared(),
               std::optional<Url> apiBase = std::nullopt);

  /// Shows another URL; the image on screen stays until the new one is there.
  void setUrl(std::optional<std::string> url);
  const std::optional<std::string>& url() const { return url_; }
  const std::optional<QImage>& image() const { return state_.image(); }
  bool finished() const { return state_.finished(); }
  /// The content or placeholder widget shown now.
  QWidget* shownView() const { return shown_; }

 Q_SIGNALS:
  /// The latest load ended, with or without an image.
  void loadEnded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void start();
  void showCurrent();
  QCoro::Task<> run(WLAsyncImageState<WLQImageDecoder>::PendingLoad load);

  std::optional<std::string> url_;
  std::optional<std::string> token_;
  Content content_;
  Placeholder placeholder_;
  WLQImageCache* cache_;
  std::optional<Url> apiBase_;
  WLAsyncImageState<WLQImageDecoder> state_;
  bool started_ = false;
  QWidget* shown_ = nullptr;
};

}  // namespace wendlow
