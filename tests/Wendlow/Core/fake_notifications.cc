// A stand-in for the desktop's notification service on a private session bus, for the hand-off's tests.
//   wendlow-fake-notifications <log file>
// It takes the name org.freedesktop.Notifications on the session bus and answers Notify with a new id, writing each
// call to the log file as one line of tab-separated fields (control characters escaped as \xHH):
//   notify <app name> <replaces id> <icon> <summary> <body> <actions, comma-separated> <hint names, comma-separated>
//   <expire timeout>
// then prints "ready" and runs until it is stopped.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

QString escaped(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
      out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

class Notifications : public QDBusVirtualObject {
 public:
  explicit Notifications(QString logPath) : log_(std::move(logPath)) {}
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.interface() != QLatin1String("org.freedesktop.Notifications")) return false;
    if (m.member() == QLatin1String("Notify") && m.signature() == QLatin1String("susssasa{sv}i")) {
      const QList<QVariant> a = m.arguments();
      const QVariantMap hints = qdbus_cast<QVariantMap>(a.at(6));
      const QStringList fields = {QStringLiteral("notify"),
                                  escaped(a.at(0).toString()),
                                  QString::number(a.at(1).toUInt()),
                                  escaped(a.at(2).toString()),
                                  escaped(a.at(3).toString()),
                                  escaped(a.at(4).toString()),
                                  escaped(a.at(5).toStringList().join(QLatin1Char(','))),
                                  escaped(QStringList(hints.keys()).join(QLatin1Char(','))),
                                  QString::number(a.at(7).toInt())};
      QFile file(log_);
      if (file.open(QIODevice::Append)) file.write(fields.join(QLatin1Char('\t')).toUtf8() + "\n");
      bus.send(m.createReply(QVariant::fromValue(++lastId_)));
      return true;
    }
    bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), m.member()));
    return true;
  }

 private:
  QString log_;
  uint lastId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wendlow-fake-notifications <log file>\n");
    return 2;
  }
  Notifications notifications(args.front());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() ||
      !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "cannot serve org.freedesktop.Notifications: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
