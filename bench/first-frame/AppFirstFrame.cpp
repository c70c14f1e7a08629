// The traveler's first look, as a whole process: the app's model and main window built as at launch
// with the launch snapshot of the signed-in account in place, up to the first painted frame of the
// sidebar that shows trip rows. Writes one line to standard output at that frame, then quits.
// Started by AppFirstFrameBench with the scratch folders that hold the snapshot; no network.

#include "WendlowKit/Coding/Json.h"

#include <QApplication>
#include <QListView>
#include <QTimer>

#include <cstdio>

#include "LaunchScene.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "Wendlow/Window/MacSidebarModel.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "first-frame/FirstPaint.h"

namespace {

using namespace wendlow;

bool showsTripRows(QListView* view) {
  auto* rows = qobject_cast<MacSidebarModel*>(view->model());
  if (!rows) return false;
  for (int i = 0; i < rows->rowCount(); ++i)
    if (rows->rowAt(i)->kind == SidebarRow::Kind::trip) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  static StoreDefaults standardDefaults(DefaultsStore::standard());
  setStandardDefaultsReader(&standardDefaults);
  vuzavovid::VQSystemAppearance::instance();  // as the app: asked before the window is built
  AppServices services = AppServices::standard();
  services.sessions = std::make_shared<wendlow::bench::OneSession>();
  services.apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");  // never reached: trips are shown
  AppModel model(std::move(services));
  MacScenes scenes(model);
  MacMainWindow* window = scenes.openMainWindow();
  auto* sidebar = window->findChild<QListView*>("sidebarList");
  if (!sidebar) return 2;
  FirstPaint::watch(sidebar->viewport(), [sidebar] { return showsTripRows(sidebar); });
  int status = QApplication::exec();
  LaunchCache::flush();
  DiagLog::shared().flush();
  return status;
}
