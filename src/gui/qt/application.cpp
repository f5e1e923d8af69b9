#include "gui/qt/application.h"
#include "gui/qt/window_native.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "core/build_info.h"
#include "gui/qt/accessible.h"
#include "gui/qt/display_check.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "platform/error.h"

namespace quillmere::gui {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void start_toolkit() {
  if (QApplication::instance()) return;
  if (display_missing(environment("QT_QPA_PLATFORM"), environment("DISPLAY"),
                      environment("WAYLAND_DISPLAY"))) {
    throw Error("Não foi possível iniciar a interface gráfica: nenhuma tela disponível.");
  }
  // QApplication keeps references to argc and argv for its whole life, and
  // it lives as long as the process: several windows, one after another,
  // share it. https://doc.qt.io/qt-6/qapplication.html#QApplication
  static int argc = 1;
  static char name[] = "Quillmere";
  static char* argv[] = {name, nullptr};
  auto* application = new QApplication(argc, argv);
  // The desktop entry the window belongs to: a Wayland compositor's dock
  // finds the entry, and so the icon, by it. On X11 the dock goes by the
  // window class, "Quillmere" from the name above, which the entry's
  // StartupWMClass names.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(build_info::kDesktopId));
  // Each Window ends its own run(); closing a window outside run() (tests
  // do) must not leave a quit request behind for the next run().
  application->setQuitOnLastWindowClosed(false);
  install_accessible_factory();
  // The program speaks Portuguese, and so do Qt's own texts in its dialogs
  // and boxes ("Abrir", "Cancelar") when the system has Qt's translations;
  // without them they stay in English.
  auto* translator = new QTranslator(application);
  if (translator->load(QStringLiteral("qtbase_pt_BR"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
}

void testing::show(Window& window) {
  window.native().top->show();
  process_events();
}

void testing::process_events() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace quillmere::gui
