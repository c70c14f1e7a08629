#pragma once
// The desktop's appearance preference (dark or light, standard or high contrast), read from the XDG desktop
// portal's "org.freedesktop.appearance" settings over D-Bus. Light and standard contrast when unavailable.

#include <QDBusVariant>
#include <QObject>

#include <optional>

#include "VUZavoVid/ColorScheme.h"

namespace vuzavovid {

class VQSystemAppearance : public QObject {
  Q_OBJECT
 public:
  /// The one watcher; created on first use on the GUI thread.
  static VQSystemAppearance* instance();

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
  VQSystemAppearance();
  void readAll();

  std::optional<uint> colorSchemeValue_;
  std::optional<uint> contrastValue_;
  std::optional<uint> reducedMotionValue_;
  std::optional<VQColorScheme> schemeOverride_;
  std::optional<bool> contrastOverride_;
};

}  // namespace vuzavovid
