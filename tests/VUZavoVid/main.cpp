// The UI-kit test runner: one QApplication for every kit test, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include "VUZavoVid/Accessibility.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vuzavovid::vqInstallAccessibility();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
