// The top-level window of the Qt backend.
#pragma once

#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/widgets.h"

namespace quillmere::gui {

// A plain QWidget that says when a close was accepted: the close button and
// Window::close() both end up here.
// https://doc.qt.io/qt-6/qwidget.html#closeEvent
class TopWidget final : public QWidget {
 public:
  std::function<void()> on_closed;
  // A size code asked for that the minimum then in force cut short. Qt
  // clamps resize() to the minimum at once; in the kit a size asked for
  // only waits behind the minimum, and takes effect when the minimum is
  // lowered (App sets the size first and the minimum after). Forgotten once
  // the user or the window manager resizes.
  std::optional<QSize> size_cut_short;
  // A message for a screen reader that came while another window (a
  // dialog) had the keyboard: said once this window has it back.
  QString waiting_announcement;

  // Says `message` through the control that has the focus (window.cpp).
  void announce(const QString& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
};

struct Window::Native {
  explicit Native(const std::string& title);
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // What the window manager's frame adds to the widget's own size; zero
  // until the platform knows it (never, offscreen).
  QSize frame_extra() const;

  std::unique_ptr<TopWidget> top;
  QVBoxLayout* column;  // the content frame, then the empty space below it
  std::unique_ptr<Frame> content;
  std::shared_ptr<PostQueue> queue;
  // Files dropped anywhere on the window (file_drop.cpp).
  std::function<void(const std::vector<std::string>&)> on_dropped;
  std::unique_ptr<QObject> drop_filter;
  bool running = false;
  bool closed = false;
};

}  // namespace quillmere::gui
