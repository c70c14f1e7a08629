/*
 * Builds the "Software Update" submenu and adds it to an app menu. Each checkable item holds its
 * Toggle as an int property. Triggering an item calls flip, which writes the opposite of what
 * reads reports. refresh then re-reads every tagged item, and it does the same each time the menu
 * is about to show. reads and flip send the master item through VQUpdate's automatic-updates
 * switch and the other four through their defaults keys. insertInto finds or adds "Check for
 * Updates…" in the bar's first menu and places the submenu right after it.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Updater/VQUpdateSoftwareUpdateMenu.h"

#include <QAction>
#include <QMenuBar>

#include "Wendlow/Updater/UpdaterSetup.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow {
namespace {

/// The defaults key each toggle reads and writes; `master` has none of its own.
constexpr EnumTable<VQUpdateSoftwareUpdateMenu::Toggle, 4> toggleKeys{
    {{{VQUpdateSoftwareUpdateMenu::Toggle::check, "VQUpdateAutoCheck"},
      {VQUpdateSoftwareUpdateMenu::Toggle::download, "VQUpdateAutoDownload"},
      {VQUpdateSoftwareUpdateMenu::Toggle::install, "VQUpdateAutoInstall"},
      {VQUpdateSoftwareUpdateMenu::Toggle::silent, "VQUpdateSilentWhenActive"}}}};

// Master has no entry in toggleKeys, so it would get an empty key; reads and flip deal with master
// before they call this.
const char* keyOf(VQUpdateSoftwareUpdateMenu::Toggle t) {
  const std::string_view key = toggleKeys.text(t);
  // The table's texts are string literals, so each ends in '\0'.
  return key.empty() ? "" : key.data();
}

// The name of the QAction property that holds the Toggle as an int; refresh uses it to tell toggle
// items from the separator.
constexpr const char* kToggleProperty = "vqUpdateToggle";

}  // namespace

bool VQUpdateSoftwareUpdateMenu::reads(Toggle t) {
  if (t == Toggle::master) return VQUpdate::automaticUpdatesEnabled();
  // Only the silent key counts as off when it is unset; the other keys go through
  // VQUpdate::readsOn.
  if (t == Toggle::silent) return VQUpdate::defaults().boolean(keyOf(t)).value_or(false);
  return VQUpdate::readsOn(keyOf(t));
}

// Writes the negation of what reads reports, so an unset silent key (read as false) becomes true
// on the first flip.
void VQUpdateSoftwareUpdateMenu::flip(Toggle t) {
  if (t == Toggle::master)
    VQUpdate::setAutomaticUpdates(!VQUpdate::automaticUpdatesEnabled());
  else
    VQUpdate::defaults().setBool(keyOf(t), !reads(t));
}

QMenu* VQUpdateSoftwareUpdateMenu::build(const QString& appName, QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Software Update"), parent);
  auto add = [menu](const QString& title, Toggle t) {
    QAction* a = menu->addAction(title);
    a->setCheckable(true);
    a->setProperty(kToggleProperty, static_cast<int>(t));
    // The connection's context is the menu, so the connection goes away with it. Refreshing after
    // the flip brings every mark, master's included, in line with the new settings.
    QObject::connect(a, &QAction::triggered, menu, [menu, t] {
      flip(t);
      refresh(menu);
    });
  };
  add(QStringLiteral("Automatically keep ") + appName + QStringLiteral(" up to date"), Toggle::master);
  menu->addSeparator();
  add(QStringLiteral("Automatically check for updates"), Toggle::check);
  add(QStringLiteral("Automatically download updates"), Toggle::download);
  add(QStringLiteral("Automatically install updates"), Toggle::install);
  add(QStringLiteral("Install updates silently, even while I'm using ") + appName, Toggle::silent);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { refresh(menu); });
  refresh(menu);
  return menu;
}

void VQUpdateSoftwareUpdateMenu::refresh(QMenu* menu) {
  // The title guard makes refresh do nothing for any other menu. Items without the property, such
  // as the separator, are skipped.
  if (!menu || menu->title() != QStringLiteral("Software Update")) return;
  for (QAction* a : menu->actions()) {
    QVariant t = a->property(kToggleProperty);
    if (t.isValid()) a->setChecked(reads(static_cast<Toggle>(t.toInt())));
  }
}

void VQUpdateSoftwareUpdateMenu::insertInto(QMenuBar* bar, const QString& appName) {
  if (!bar || bar->actions().isEmpty()) return;
  QMenu* app = bar->actions().first()->menu();
  if (!app) return;
  QList<QAction*> items = app->actions();
  for (QAction* a : items)
    if (a->text() == QStringLiteral("Software Update")) return;
  int check = -1;
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->text().startsWith(QStringLiteral("Check for Update"))) {
      check = i;
      break;
    }
  // With no check item, a new one goes right after the first "About" item. Example: [About,
  // Settings, Quit] gives about 0, the item goes in before Settings, and check becomes 1. With no
  // About item, about stays -1, the item goes first and check is 0.
  if (check < 0) {
    int about = -1;
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->text().startsWith(QStringLiteral("About"))) {
        about = i;
        break;
      }
    auto* item = new QAction(QStringLiteral("Check for Updates\u2026"), app);
    QObject::connect(item, &QAction::triggered, app, [] { UpdaterSetup::checkForUpdates(); });
    app->insertAction(about + 1 < items.size() ? items[about + 1] : nullptr, item);
    check = about + 1;
  }
  // The list is read again after the possible insertion, so that index check+1 names the item that
  // now follows "Check for Updates…". When check is the last item, nullptr appends the submenu at
  // the end.
  items = app->actions();
  QMenu* sub = build(appName, app);
  app->insertMenu(check + 1 < items.size() ? items[check + 1] : nullptr, sub);
}

}  // namespace wendlow
