#pragma once
// The feedback hub of a window test: a feedback server on loopback that the app's reports go to while
// the hub lives, with the outbox in a folder of the test's, and a snapshot picture as the menu takes it.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <filesystem>
#include <optional>

#include "Wendlow/Feedback/FeedbackCapture.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "support/FakeFeedbackServer.h"

namespace wendlow::testing {

struct FeedbackTestHub {
  test::FakeFeedbackServer server;

  explicit FeedbackTestHub(const std::filesystem::path& outbox) {
    Feedback::setAppKey("wendlow");
    Feedback::setHubKey("0123456789abcdef0123456789abcdef01234567");
    Feedback::setVersions("1.0", "1", "Wendlow");
    Feedback::setOrigin(server.origin());
    Feedback::setSleeper([](double) {});
    FeedbackReport::setOutboxFolder(outbox);
    FeedbackReport::setImageFitter(FeedbackCapture::fitJPEG);
  }
  ~FeedbackTestHub() {
    Feedback::setOrigin(std::nullopt);
    Feedback::setSleeper({});
    FeedbackReport::setImageFitter({});
    FeedbackReport::setOutboxFolder(std::nullopt);
  }
  FeedbackTestHub(const FeedbackTestHub&) = delete;
  FeedbackTestHub& operator=(const FeedbackTestHub&) = delete;

  /// A snapshot as the menu takes it: a JPEG of a window.
  static QByteArray snapshotPicture() {
    QImage picture(900, 600, QImage::Format_RGB32);
    picture.fill(QColor(0xF8, 0xF6, 0xF1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    return bytes;
  }
};

}  // namespace wendlow::testing
