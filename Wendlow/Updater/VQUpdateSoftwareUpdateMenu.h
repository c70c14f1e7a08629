#pragma once
// The "Software Update" submenu: five checkable settings of the self-updater, read afresh every
// time the menu opens, so that a change made elsewhere (the update card's switch) shows at once.
//
//   Automatically keep <app> up to date        all three automatic keys together
//   ─────────────
//   Automatically check for updates            "VQUpdateAutoCheck"     (missing reads on)
//   Automatically download updates             "VQUpdateAutoDownload"  (missing reads on)
//   Automatically install updates              "VQUpdateAutoInstall"   (missing reads on)
//   Install updates silently, even while I'm using <app>   "VQUpdateSilentWhenActive" (missing reads off)

#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace wendlow {

struct VQUpdateSoftwareUpdateMenu {
  enum class Toggle { master, check, download, install, silent };

  /// A new "Software Update" menu owned by `parent`.
  static QMenu* build(const QString& appName, QWidget* parent = nullptr);
  /// Sets every item's check mark from the settings (only for a menu titled "Software Update").
  static void refresh(QMenu* menu);
  /// The setting behind an item, and flipping it as the menu does.
  static bool reads(Toggle toggle);
  static void flip(Toggle toggle);

  /// Adds "Check for Updates…" (when missing) and the submenu to the first menu of `bar`, right
  /// after "About…", once; a second call changes nothing.
  static void insertInto(QMenuBar* bar, const QString& appName);
};

}  // namespace wendlow
