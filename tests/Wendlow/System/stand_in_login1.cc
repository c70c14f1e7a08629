// A stand-in for logind's session records on a private bus, for the session clock's tests.
//   wendlow-stand-in-login1 [--bus <address>] <id>:<uid>:<microseconds since 1970>…
// It takes the name org.freedesktop.login1 on the bus (the session bus when none is given), answers
// Manager.GetSession and the Timestamp and User properties of the sessions listed, prints "ready"
// and runs until it is stopped. An unknown session draws logind's NoSuchSession error.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>

#include <cstdio>

namespace {

// One listed session: the owner's uid and the login time in microseconds since 1970, both parsed
// from the command line.
struct Session {
  uint uid = 0;
  qulonglong timestamp = 0;
};

// Keeps ASCII letters and digits and writes each other character as an underscore plus at least
// two lowercase hex digits of its code. For example, id "a-b" becomes
// /org/freedesktop/login1/session/_a_2db, since '-' is 0x2d.
QString pathOf(const QString& id) {
  QString escaped;
  for (QChar c : id) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      escaped += c;
    else
      escaped += QStringLiteral("_%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
  }
  return QStringLiteral("/org/freedesktop/login1/session/_") + escaped;
}

class Login1 : public QDBusVirtualObject {
 public:
  // main fills both maps before the object is registered, and the handler only reads them
  // afterwards.
  QMap<QString, Session> sessions;  // by object path
  QMap<QString, QString> paths;     // by id

  QString introspect(const QString&) const override { return {}; }

  // Answers only GetSession and Properties.Get. Returning false marks any other message as not
  // handled by this object.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.interface() == QLatin1String("org.freedesktop.login1.Manager") && m.member() == QLatin1String("GetSession")) {
      // A call with no arguments gives an empty QVariant, hence an empty id, which is not listed
      // and draws NoSuchSession.
      const QString id = m.arguments().value(0).toString();
      if (!paths.contains(id))
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                    QStringLiteral("No session '%1' known").arg(id)));
      else
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(paths.value(id)))));
      return true;
    }
    if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") && m.member() == QLatin1String("Get")) {
      // Properties.Get carries the interface name first and the property name second. Any other
      // interface, or a path that is not a listed session, gets UnknownObject.
      const QString property = m.arguments().value(1).toString();
      if (!sessions.contains(m.path()) || m.arguments().value(0).toString() != "org.freedesktop.login1.Session") {
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), m.path()));
        return true;
      }
      const Session& s = sessions.value(m.path());
      QVariant value;
      if (property == QLatin1String("Timestamp")) {
        value = QVariant::fromValue(s.timestamp);
      } else if (property == QLatin1String("User")) {
        // User is marshalled as a structure of the uid and the user's object path; uid 1000 gives
        // (1000, /org/freedesktop/login1/user/_1000).
        QDBusArgument user;
        user.beginStructure();
        user << s.uid << QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/user/_%1").arg(s.uid));
        user.endStructure();
        value = QVariant::fromValue(user);
      } else {
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), property));
        return true;
      }
      // Properties.Get replies with a variant, so the value is wrapped in QDBusVariant before it
      // is sent.
      bus.send(m.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // --bus counts only when an address follows it. The private connection gets its own name so it
  // does not replace the session bus connection.
  if (args.size() >= 2 && args.front() == QLatin1String("--bus")) {
    bus = QDBusConnection::connectToBus(args.at(1), QStringLiteral("stand-in"));
    args = args.mid(2);
  }
  Login1 login1;
  for (const QString& spec : args) {
    // A spec without exactly three colon-separated parts stops the program with status 2. A
    // non-numeric uid or time parses as 0, and a repeated id replaces the earlier entry in both
    // maps.
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() != 3) {
      std::fprintf(stderr, "not <id>:<uid>:<microseconds>: %s\n", qPrintable(spec));
      return 2;
    }
    const QString path = pathOf(parts[0]);
    login1.paths.insert(parts[0], path);
    login1.sessions.insert(path, Session{parts[1].toUInt(), parts[2].toULongLong()});
  }
  // The object is registered before the well-known name is taken, so any call reaching the name
  // already finds its handler. SubPath routes every session path under /org/freedesktop/login1 to
  // this one object.
  if (!bus.isConnected() ||
      !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login1, QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
    std::fprintf(stderr, "cannot serve org.freedesktop.login1: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  // The line is flushed at once, so a test reading this process through a pipe sees it before the
  // event loop starts.
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
