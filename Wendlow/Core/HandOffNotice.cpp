#include "Wendlow/Core/HandOffNotice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <optional>
#include <string>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Coding/Url.h"

namespace wendlow {
namespace {

enum class Kind { signIn, trip, other };

Kind kindOf(const QString& link) {
  const std::string text = link.toStdString();
  const WLDeepLink::Route route = WLDeepLink::parse(text);
  if (route.kind == WLDeepLink::Route::Kind::magicLink) return Kind::signIn;
  if (route.kind == WLDeepLink::Route::Kind::trip) return Kind::trip;
  // The browser sign-in's answer ("wendlow://auth?…") is the sign-in code's, not a route.
  if (text.size() <= WLDeepLink::maxLinkBytes)
    if (std::optional<Url> url = Url::parse(text);
        url && url->schemeLower() == WLDeepLink::scheme && url->hostLower() == "auth")
      return Kind::signIn;
  return Kind::other;
}

// Where the session bus is: its address, or the runtime folder's "bus" that the bus library reads when no address is
// set. Without either the library would start a bus of its own (autolaunch), which a notice must not do.
bool sessionBusKnown() {
  if (!qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) return true;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || runtime.front() != '/') return false;
  struct stat st {};
  return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

HandOffNotice HandOffNotice::forLinks(const QStringList& links) {
  HandOffNotice notice;
  notice.summary = QStringLiteral("Wendlow is not responding");
  QString what = QStringLiteral("The links");
  if (links.size() == 1) {
    switch (kindOf(links.front())) {
      case Kind::signIn:
        what = QStringLiteral("The sign-in link");
        break;
      case Kind::trip:
        what = QStringLiteral("The trip link");
        break;
      case Kind::other:
        what = QStringLiteral("The link");
        break;
    }
  }
  notice.body = what + QStringLiteral(" could not be opened because Wendlow is not responding. Try again in a moment.");
  return notice;
}

bool HandOffNotice::show(int timeoutMs) const {
  if (!sessionBusKnown()) return false;
  // The bus connection wants an application object; a launch that hands its links over before it opens a display
  // has none yet.
  static int argc = 1;
  static char name[] = "wendlow";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> own;
  if (!QCoreApplication::instance()) own.emplace(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Summary and body are this app's own plain sentences, with nothing a service would read as markup.
  call << QStringLiteral("Wendlow") << 0u << QString() << summary << body << QStringList()
       << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("wendlow")}} << -1;
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace wendlow
