#pragma once
// The window feedback is about, and pictures of it: a JPEG grab of a window's contents, and the
// fitting of an image into the upload's JPEG limits.

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow::FeedbackCapture {

/// The app window feedback is about: the active window, then every top-level window, skipping hidden
/// ones, the offer banner, the composer, popups and tool windows, modal dialogs, and windows smaller
/// than 280 by 120.
QWidget* hostWindow();
bool isHostCandidate(const QWidget* w);

/// A JPEG (quality 80) of the window's contents; the active window when none is given.
std::optional<QByteArray> snapshot(QWidget* window);

/// The image as JPEG within `maxPixel` on its longest side and `maxBytes`: a JPEG that already fits
/// is returned unchanged; otherwise up to five encodings, the side shrinking 1600, 1200, 900, 675,
/// 506 and the quality from 0.8 down by 0.1 to 0.5; the smallest is returned when none fits. Nothing
/// when the bytes are not an image.
std::optional<std::string> fitJPEG(std::string_view bytes, std::optional<int> maxPixel,
                                   std::optional<std::int64_t> maxBytes);

}  // namespace wendlow::FeedbackCapture
