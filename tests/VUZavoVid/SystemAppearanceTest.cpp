// The desktop's appearance, read from a settings portal on the session bus: a stand-in portal on a
// connection of its own answers (or holds its answer) as the test says.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "VUZavoVid/SystemAppearance.h"

namespace vuzavovid {
namespace {

using Settings = QMap<QString, QVariantMap>;

// The object path the watcher sends its request to; the virtual object is registered here so every
// call on it reaches handleMessage.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");

// A settings portal that keeps every request until `answer` and counts them.
class StandInPortal final : public QDBusVirtualObject {
 public:
  // A named connection of its own gives the portal a unique base service, apart from the watcher's
  // connection, so the watcher's request really crosses the bus.
  explicit StandInPortal(const QString& connectionName)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    // Lets the settings map be wrapped in a QVariant for the reply.
    qDBusRegisterMetaType<Settings>();
    ok_ = bus_.isConnected() && bus_.registerVirtualObject(kPath, this);
  }
  // Disconnecting by name frees the connection name for a later test.
  ~StandInPortal() override {
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
  }
  bool ok() const { return ok_; }
  QString service() const { return bus_.baseService(); }
  QStringList calls() const { return calls_; }

  QString introspect(const QString&) const override { return {}; }
  // Returning true claims the message without replying, so the caller's request stays pending
  // until answer runs.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    calls_.push_back(message.member());
    held_.push_back(message);
    return true;
  }

  // Replies to every held request with all settings; the other namespace's color-scheme of 2
  // should not sway the watcher.
  void answer(const QVariantMap& appearance) {
    for (const QDBusMessage& m : held_) {
      Settings all{{kNamespace, appearance}, {QStringLiteral("org.other"), {{"color-scheme", 2u}}}};
      bus_.send(m.createReply(QVariant::fromValue(all)));
    }
    held_.clear();
  }

 private:
  QDBusConnection bus_;
  bool ok_ = false;
  QStringList calls_;
  QList<QDBusMessage> held_;
};

TEST(SystemAppearance, OneRequestThatNothingWaitsFor) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  StandInPortal portal("stand-in-portal");
  ASSERT_TRUE(portal.ok());

  VQSystemAppearance watcher(portal.service());
  QSignalSpy changed(&watcher, &VQSystemAppearance::changed);
  EXPECT_EQ(watcher.scheme(), VQColorScheme::light) << "the defaults until the portal answers";
  // Once the request has arrived, the scheme is still light: the watcher does not block waiting
  // for the reply.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.calls().isEmpty(); }, 120000));
  EXPECT_EQ(watcher.scheme(), VQColorScheme::light);

  portal.answer({{"color-scheme", 1u}, {"contrast", 1u}, {"reduced-motion", 1u}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 120000));
  EXPECT_EQ(watcher.scheme(), VQColorScheme::dark);
  EXPECT_TRUE(watcher.contrastIncreased());
  EXPECT_TRUE(watcher.motionReduced());
  // calls records member names, so a single "ReadAll" means one request covered all three
  // settings.
  EXPECT_EQ(portal.calls(), QStringList{"ReadAll"}) << "one request for every setting";
}

}  // namespace
}  // namespace vuzavovid
