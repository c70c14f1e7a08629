// The app test runner: one QApplication for every app test, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/CleanState.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  wendlow::test::installCleanState();
  return RUN_ALL_TESTS();
}
