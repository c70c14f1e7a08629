#pragma once
// The desktop's appearance preference (dark or light, standard or high contrast), read from the XDG desktop
// portal's "org.freedesktop.appearance" settings over D-Bus. Light and standard contrast when unavailable.

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <optional>

#include "VUZavoVid/ColorScheme.h"

namespace vuzavovid {

class VQSystemAppearance : public QObject {
  Q_OBJECT
 public:
  /// The one watcher; created on first use on the GUI thread. Creating it sends the one request for
  /// the desktop's settings and returns at once: until the answer comes (or when none comes: no
  /// portal, no session bus, a portal that hangs) the answers are light, standard contrast and full
  /// motion, and `changed` is emitted when the desktop's answer differs. Create it early (before the
  /// first window is built) so that the answer is in before the first frame.
  static VQSystemAppearance* instance();
  /// A watcher of the portal served by `service` (a bus name); `instance()` watches the desktop's.
  explicit VQSystemAppearance(const QString& service, QObject* parent = nullptr);

  /// This watcher's answers (the static ones below ask the one instance and honour the override).
  VQColorScheme scheme() const;
  bool contrastIncreased() const;
  bool motionReduced() const;

  static VQColorScheme colorScheme();
  static bool increasedContrast();
  /// The desktop asks for reduced motion (the portal's "reduced-motion" setting).
  static bool reducedMotion();

  /// Pins the answers (tests and still renders); nothing returns to the desktop's preference.
  static void setOverride(std::optional<VQColorScheme> scheme, std::optional<bool> increasedContrast = std::nullopt);

  /// Maps the portal's "color-scheme" value (0 none, 1 prefer dark, 2 prefer light) to a scheme.
  static VQColorScheme schemeFromPortalValue(std::optional<uint> value);

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  void readAll();
  void applyReadAll(const QDBusMessage& reply);

  QString service_;

  std::optional<uint> colorSchemeValue_;
  std::optional<uint> contrastValue_;
  std::optional<uint> reducedMotionValue_;
  struct {
    bool colorScheme = false, contrast = false, reducedMotion = false;
  } signalled_;  // changed by a signal since the request went out
  std::optional<VQColorScheme> schemeOverride_;
  std::optional<bool> contrastOverride_;
};

}  // namespace vuzavovid
