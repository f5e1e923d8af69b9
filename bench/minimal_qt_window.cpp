// The yardstick for the start-up benchmark on Linux: the least a Qt Widgets
// program does to show one empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal");
  window.resize(760, 430);
  window.show();
  return QApplication::exec();
}
