// The image widget over the image cache, downloading from a fake server: content once an image is
// there, the placeholder (and whether the load ended) otherwise; broken and oversized images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>

#include <chrono>

#include "Wendlow/Enrichment/WLAsyncImage.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

std::string png(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::uint32_t crc32(const char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

/// A small PNG whose header claims `side` × `side` pixels (with a valid header checksum).
std::string pngClaiming(std::uint32_t side) {
  std::string bytes = png(1, 1);
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4) ... CRC after 13 data bytes.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, side);
  put(20, side);
  put(29, crc32(bytes.data() + 12, 17));
  return bytes;
}

TEST(WLQImageDecoder, DecodesWithinTheLimitOnly) {
  WLQImageDecoder decoder;
  const WLImageLimits limits;
  auto ok = decoder.decode(png(3, 2), limits);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), QSize(3, 2));

  const std::string broken[] = {"", "not an image", png(3, 2).substr(0, 20), std::string("\x89PNG\r\n\x1a\n", 8)};
  for (const std::string& bytes : broken) EXPECT_FALSE(decoder.decode(bytes, limits)) << bytes.size();

  // A header that claims 50000 × 50000 pixels (10 GB decoded) is refused before decoding.
  EXPECT_FALSE(decoder.decode(pngClaiming(50000), limits));
  // A real image over a small limit is refused too.
  WLImageLimits tight;
  tight.maxDecodedBytes = 100 * 100 * 4 - 1;
  EXPECT_FALSE(decoder.decode(png(100, 100), tight));
  tight.maxDecodedBytes = 100 * 100 * 4;
  EXPECT_TRUE(decoder.decode(png(100, 100), tight));
}

class WLAsyncImageTest : public ::testing::Test {
 protected:
  FakeServer server;
  // Downloads may finish after a widget is gone; the cache outlives them all.
  static WLQImageCache& cache() {
    static WLQImageCache c;
    return c;
  }
  std::vector<bool> placeholders;  // the `finished` of every placeholder built

  void SetUp() override {
    cache().removeAll();
    server.route("GET", "/img/ok.png", Reply::text(png(3, 2), 200, "image/png"));
    server.route("GET", "/img/other.png", Reply::text(png(5, 5), 200, "image/png"));
    server.route("GET", "/img/broken.png", Reply::text("<html>nope</html>", 200, "image/png"));
    server.route("GET", "/img/huge.png", Reply::text(pngClaiming(50000), 200, "image/png"));
  }
  std::string url(const std::string& name) const { return server.origin() + "/img/" + name; }

  std::unique_ptr<WLAsyncImage> make(std::optional<std::string> address) {
    auto widget = std::make_unique<WLAsyncImage>(
        std::move(address), std::string("tok"),
        [](const QImage& image) {
          auto* label = new QLabel;
          label->setObjectName("content");
          label->setPixmap(QPixmap::fromImage(image));
          return label;
        },
        [this](bool finished) {
          placeholders.push_back(finished);
          auto* label = new QLabel(finished ? "none" : "loading");
          label->setObjectName("placeholder");
          return label;
        },
        nullptr, cache(), server.apiBase());
    auto* counted = widget.get();
    counted->setProperty("ends", 0);
    QObject::connect(counted, &WLAsyncImage::loadEnded, counted,
                     [counted] { counted->setProperty("ends", counted->property("ends").toInt() + 1); });
    return widget;
  }
  static bool ended(WLAsyncImage& w, int count = 1) {
    return spinUntil([&] { return w.property("ends").toInt() >= count; });
  }
};

TEST_F(WLAsyncImageTest, ShowsTheImageOrThePlaceholder) {
  struct Case {
    const char* name;
    bool hasImage;
  };
  const Case cases[] = {{"ok.png", true}, {"broken.png", false}, {"huge.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeholders.clear();
    auto w = make(url(c.name));
    EXPECT_EQ(w->shownView()->objectName(), "placeholder");
    EXPECT_EQ(placeholders.front(), false);
    w->show();
    ASSERT_TRUE(ended(*w));
    EXPECT_TRUE(w->finished());
    EXPECT_EQ(w->image().has_value(), c.hasImage);
    EXPECT_EQ(w->shownView()->objectName(), c.hasImage ? "content" : "placeholder");
    if (!c.hasImage) {
      EXPECT_EQ(placeholders.back(), true);
    }
  }
  // A failure is not remembered: asking again downloads again.
  auto again = make(url("broken.png"));
  again->show();
  ASSERT_TRUE(ended(*again));
  std::size_t brokenGets = 0;
  for (const auto& r : server.requests()) brokenGets += r.path == "/img/broken.png";
  EXPECT_EQ(brokenGets, 2u);
}

TEST_F(WLAsyncImageTest, NoUrlCachedUrlAndUrlChanges) {
  auto none = make(std::nullopt);
  none->show();
  EXPECT_TRUE(none->finished());
  EXPECT_EQ(server.requestCount(), 0u);

  auto first = make(url("ok.png"));
  first->show();
  ASSERT_TRUE(ended(*first));
  ASSERT_TRUE(first->image());

  // Cached: shown at once, with no request.
  auto second = make(url("ok.png"));
  second->show();
  EXPECT_TRUE(second->finished());
  EXPECT_EQ(second->shownView()->objectName(), "content");
  EXPECT_EQ(server.requestCount(), 1u);

  // A new URL keeps the old image on screen until its own arrives; no URL keeps it too.
  Reply later = Reply::text(png(5, 5), 200, "image/png");
  later.delay = std::chrono::milliseconds(100);
  server.route("GET", "/img/other.png", later);
  second->setUrl(url("other.png"));
  EXPECT_FALSE(second->finished());
  ASSERT_TRUE(second->image());
  EXPECT_EQ(second->image()->size(), QSize(3, 2));
  ASSERT_TRUE(ended(*second, 2));
  EXPECT_EQ(second->image()->size(), QSize(5, 5));
  second->setUrl(std::nullopt);
  EXPECT_TRUE(second->finished());
  EXPECT_EQ(second->image()->size(), QSize(5, 5));
}

TEST_F(WLAsyncImageTest, StaleResultNeverReplacesTheCurrentImage) {
  Reply slow = Reply::text(png(7, 7), 200, "image/png");
  slow.delay = std::chrono::milliseconds(200);
  server.route("GET", "/img/slow.png", slow);
  auto w = make(url("slow.png"));
  w->show();
  w->setUrl(url("ok.png"));
  ASSERT_TRUE(ended(*w));
  EXPECT_EQ(w->image()->size(), QSize(3, 2));
  // The slow one still lands in the cache, but not on screen.
  ASSERT_TRUE(spinUntil([&] { return cache().cachedImage(url("slow.png")).has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->image()->size(), QSize(3, 2));
}

}  // namespace
}  // namespace wendlow
