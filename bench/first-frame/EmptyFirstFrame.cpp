// The baseline of the first-look benchmark: an empty Qt Widgets program (QApplication and an empty
// QMainWindow) up to its first painted frame. Writes one line at that frame, then quits.

#include <QApplication>
#include <QMainWindow>

#include "first-frame/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1120, 720);
  auto* central = new QWidget(&window);
  window.setCentralWidget(central);
  window.show();
  FirstPaint::watch(central, [] { return true; });
  return QApplication::exec();
}
