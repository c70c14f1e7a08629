// The app test runner: one QApplication in the app's style for every app test, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include "VUZavoVid/Accessibility.h"
#include "Wendlow/Core/EndOfRun.h"
#include "Wendlow/Theme/AppStyle.h"
#include "support/CleanState.h"

int main(int argc, char** argv) {
  // Offscreen, on a desktop-sized screen, unless the run names a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + WENDLOW_TEST_SCREEN);
  QApplication app(argc, argv);
  // Every window is drawn in the app's own style, as the app draws it.
  wendlow::AppStyle::install();
  // Dialogs read as the app presents them to assistive tools.
  vuzavovid::vqInstallAccessibility();
  ::testing::InitGoogleTest(&argc, argv);
  wendlow::test::installCleanState();
  const int status = RUN_ALL_TESTS();
  // A job the tests started may still run (a first load of a library on a busy machine): it ends before the
  // teardown, or the process ends without one, as the app does.
  wendlow::endOfRun(status);
  return status;
}
