/*
 * Decodes downloaded bytes into QImages under a memory limit, and drives the widget's loads.
 * showEvent starts the first load and setUrl restarts it. start asks the load state for a pending
 * load, run downloads it on the network pool and hands the result back to the state, and
 * showCurrent swaps in the view for what the state holds.
 */
#include "Wendlow/Enrichment/WLAsyncImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/WLClient.h"

namespace wendlow {

std::optional<QImage> WLQImageDecoder::decode(std::string_view bytes, const WLImageLimits& limits) const {
  if (bytes.empty()) return std::nullopt;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // Four bytes a pixel is what a decoded image takes at most in the formats readers produce.
  const auto fits = [&](QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    const double pixels = static_cast<double>(size.width()) * static_cast<double>(size.height());
    // Doubles keep width times height from overflowing: 4000 by 3000 needs 48,000,000 bytes,
    // refused when maxDecodedBytes is smaller.
    return pixels * 4 <= static_cast<double>(limits.maxDecodedBytes);
  };
  const QSize announced = reader.size();
  // The size announced by the header is checked before decoding, so an oversized image is refused
  // before its pixels are allocated; a reader that announces no size is checked only after
  // reading.
  if (announced.isValid() && !fits(announced)) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  if (!fits(image.size()) || static_cast<std::size_t>(image.sizeInBytes()) > limits.maxDecodedBytes)
    return std::nullopt;
  // Detach from `data`, which only borrows the caller's bytes.
  image.detach();
  return image;
}

WLAsyncImage::WLAsyncImage(std::optional<std::string> url, std::optional<std::string> token, Content content,
                           Placeholder placeholder, QWidget* parent, WLQImageCache& cache, std::optional<Url> apiBase)
    : QWidget(parent),
      url_(std::move(url)),
      token_(std::move(token)),
      content_(std::move(content)),
      placeholder_(std::move(placeholder)),
      cache_(&cache),
      apiBase_(std::move(apiBase)),
      state_(cache) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  showCurrent();
}

void WLAsyncImage::setUrl(std::optional<std::string> url) {
  // The same URL after loading has begun changes nothing; before the first show, the URL is only
  // stored and showEvent loads it.
  if (url == url_ && started_) return;
  url_ = std::move(url);
  if (started_) start();
}

void WLAsyncImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events, which come from outside the application, are skipped, and only the
  // first show starts a load.
  if (event->spontaneous() || started_) return;
  started_ = true;
  start();
}

void WLAsyncImage::start() {
  auto pending = state_.start(url_);
  showCurrent();
  if (!pending) {
    Q_EMIT loadEnded();
    return;
  }
  run(std::move(*pending));
}

QCoro::Task<> WLAsyncImage::run(WLAsyncImageState<WLQImageDecoder>::PendingLoad load) {
  // The widget may be destroyed while the download is awaited, so the guard is checked after the
  // await before any member is touched.
  QPointer<WLAsyncImage> self = this;
  WLClient client = apiBase_ ? WLClient(*apiBase_, token_) : WLClient::service(token_);
  // The download captures the cache and its own copies only: it may outlive this widget.
  auto download = startOnNetwork(
      [cache = cache_, url = load.url, client = std::move(client)] { return cache->image(url, client); });
  auto result = co_await download;
  if (!self) co_return;
  std::optional<QImage> image = result.ok() ? *result.value : std::nullopt;
  if (!state_.finish(load, std::move(image))) co_return;  // an earlier URL's result
  showCurrent();
  Q_EMIT loadEnded();
}

void WLAsyncImage::showCurrent() {
  QWidget* next = state_.image() ? (content_ ? content_(*state_.image()) : nullptr)
                                 : (placeholder_ ? placeholder_(state_.finished()) : nullptr);
  // The old view is deleted later rather than at once, since it may still be in the middle of
  // handling an event.
  if (shown_) {
    layout()->removeWidget(shown_);
    shown_->deleteLater();
  }
  shown_ = next;
  if (shown_) layout()->addWidget(shown_);
}

}  // namespace wendlow
