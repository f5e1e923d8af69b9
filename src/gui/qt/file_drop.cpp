// Files dropped on the window. A drop goes to the widget under the pointer,
// and an entry takes dropped text itself, so the window watches the drag
// events of all its widgets in one application-wide filter: a drag that
// carries local files is the window's, wherever it lands; any other drag
// goes on as before. https://doc.qt.io/qt-6/dnd.html
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "gui/qt/window_native.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

std::vector<std::string> local_files(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

class DropFilter final : public QObject {
 public:
  explicit DropFilter(Window::Native& window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_.top.get() || !window_.on_dropped) {
      return false;
    }
    auto* drag = static_cast<QDropEvent*>(event);
    const std::vector<std::string> paths = local_files(drag->mimeData());
    if (paths.empty()) return false;
    drag->acceptProposedAction();
    if (type == QEvent::Drop) {
      run_guarded([&] { window_.on_dropped(paths); });
    }
    return true;
  }

 private:
  Window::Native& window_;
};

}  // namespace

void Window::on_files_dropped(std::function<void(const std::vector<std::string>&)> command) {
  Native& native = *native_;
  native.on_dropped = std::move(command);
  if (native.on_dropped && !native.drop_filter) {
    native.drop_filter = std::make_unique<DropFilter>(native);
    QApplication::instance()->installEventFilter(native.drop_filter.get());
    // Drags reach only widgets that take drops; the top one stands for all.
    native.top->setAcceptDrops(true);
  }
}

void testing::drop(Window& window, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  QWidget* top = window.native().top.get();
  const QPointF middle(top->width() / 2.0, top->height() / 2.0);
  QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(top, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(top, &drop);
}

}  // namespace quillmere::gui
