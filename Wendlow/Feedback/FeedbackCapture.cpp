/*
 * Picks the window that feedback is about and turns pictures into JPEG bytes. hostWindow tries the
 * active window, then each top-level window, through isHostCandidate. snapshot grabs one window as
 * JPEG, and fitJPEG re-encodes an image within a pixel limit and a byte limit.
 */
#include "Wendlow/Feedback/FeedbackCapture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

namespace wendlow::FeedbackCapture {

bool isHostCandidate(const QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible()) return false;
  if (w->property("feedbackHubWindow").toBool()) return false;  // the banner and the composer
  Qt::WindowType type = w->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool || type == Qt::SplashScreen) return false;
  if (w->isModal() || (w->windowFlags() & Qt::WindowStaysOnTopHint)) return false;
  // Too small to be the app's main window: a window of 300 by 100 fails on its height.
  return w->width() >= 280 && w->height() >= 120;
}

QWidget* hostWindow() {
  if (QWidget* active = QApplication::activeWindow(); isHostCandidate(active)) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isHostCandidate(w)) return w;
  return nullptr;
}

std::optional<QByteArray> snapshot(QWidget* window) {
  if (!window) window = QApplication::activeWindow();
  if (!window) return std::nullopt;
  QPixmap pixmap = window->grab();
  if (pixmap.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!pixmap.toImage().save(&buffer, "JPEG", 80)) return std::nullopt;
  return bytes;
}

std::optional<std::string> fitJPEG(std::string_view bytes, std::optional<int> maxPixel,
                                   std::optional<std::int64_t> maxBytes) {
  // Limits that are given are raised to floors of 64 pixels and 16,000 bytes; limits that are
  // absent default to 1600 pixels and 1,500,000 bytes.
  const int pixelLimit = maxPixel ? std::max(*maxPixel, 64) : 1600;
  const std::int64_t byteLimit = maxBytes ? std::max<std::int64_t>(*maxBytes, 16'000) : 1'500'000;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer source(&data);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  const QSize size = reader.size();
  const int longest = std::max(size.width(), size.height());
  if (format == "jpeg" && longest > 0 && longest <= pixelLimit && static_cast<std::int64_t>(bytes.size()) <= byteLimit)
    return std::string(bytes);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;

  // The first side is the image's own longest side when that is under the limit, so a small image
  // is not enlarged; an unknown size starts at the limit.
  int side = (longest > 0 && longest < pixelLimit) ? longest : pixelLimit;
  double quality = 0.8;
  std::optional<std::string> best;
  for (int attempt = 0; attempt < 5; ++attempt) {
    QImage thumb = std::max(image.width(), image.height()) > side
                       ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : image;
    if (thumb.isNull()) break;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding ends the loop with the smallest earlier result, or with nothing on the
    // first attempt.
    if (!thumb.save(&buffer, "JPEG", static_cast<int>(quality * 100 + 0.5))) return best;
    if (!best || static_cast<std::size_t>(out.size()) < best->size()) best = out.toStdString();
    if (out.size() <= byteLimit) return out.toStdString();
    // Starting from 1600, the side goes 4800/4=1200, 3600/4=900, max(2700,1280)/4=675, then
    // max(2025,1280)/4=506. A small start such as 400 gives max(1200,1280)/4=320.
    side = std::max(3 * side, 1280) / 4;
    quality = std::max(quality - 0.1, 0.5);
  }
  return best;
}

}  // namespace wendlow::FeedbackCapture
