#pragma once
// What a launch tells the person when the running app did not take its links: the person most often clicked a link
// in a browser and sees no terminal, so besides the line on standard error the launch shows a notification through
// the desktop's notification service (org.freedesktop.Notifications on the session bus) where there is one. The
// notice names only the kind of link (a magic sign-in link carries a one-time token): never a link's text.

#include <QString>
#include <QStringList>

namespace wendlow {

struct HandOffNotice {
  QString summary;
  QString body;

  /// The notice for a launch whose `links` (one or more) the running app did not answer.
  static HandOffNotice forLinks(const QStringList& links);

  /// Shows the notice, waiting at most `timeoutMs` for the service's answer. False when there is no session bus (none
  /// is started for it) or no notification service, or the service refused or did not answer in time. Makes a
  /// QCoreApplication for the call when the process has none yet. The wait leaves room for a service that the bus
  /// starts for the call.
  bool show(int timeoutMs = showLimitMs) const;
  static constexpr int showLimitMs = 5000;
};

}  // namespace wendlow
