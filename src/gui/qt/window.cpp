#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>

#include "gui/qt/accessible.h"
#include "gui/qt/application.h"
#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/qt/reader_events.h"
#include "gui/qt/window_native.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

Size size_of(QSize size) {
  return {size.width(), size.height()};
}

QSize qsize_of(Size size) {
  return {std::max(0, size.width), std::max(0, size.height)};
}

// The wake runs from any thread: it queues a call on the application object,
// which lives on the GUI thread for the whole process. The queue itself keeps
// the order; the call only runs what is waiting. Once the window and every
// Poster are gone, the weak pointer finds nothing.
// https://doc.qt.io/qt-6/qmetaobject.html#invokeMethod-5
std::shared_ptr<PostQueue> make_post_queue() {
  auto self = std::make_shared<std::weak_ptr<PostQueue>>();
  auto queue = std::make_shared<PostQueue>([self] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = *self] {
          if (const auto pending = weak.lock()) pending->run_pending();
        },
        Qt::QueuedConnection);
  });
  *self = queue;
  return queue;
}

std::unique_ptr<Window::Native> start_window(const std::string& title) {
  start_toolkit();
  return std::make_unique<Window::Native>(title);
}

}  // namespace

void TopWidget::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && on_closed) on_closed();
}

void TopWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->spontaneous()) size_cut_short.reset();
}

Window::Native::Native(const std::string& title)
    : top(std::make_unique<TopWidget>()), column(new QVBoxLayout), queue(make_post_queue()) {
  top->setWindowTitle(QString::fromStdString(title));
  // A window to a screen reader, named by its title; Qt reads a plain
  // QWidget as a filler even when it is a window of its own.
  make_accessible_as(*top, QAccessible::Window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  top->setLayout(column);
  top->on_closed = [this] {
    closed = true;
    // Nothing posted runs after the close, also while the loop is still
    // winding down: a box it opened would stay up with no window behind it.
    queue->close();
    if (running) QCoreApplication::exit(0);
  };
}

// Closures still queued would reach an App that is going away.
Window::Native::~Native() {
  queue->close();
  content.reset();
  top.reset();
}

QSize Window::Native::frame_extra() const {
  const QSize extra = top->frameGeometry().size() - top->geometry().size();
  return {std::max(0, extra.width()), std::max(0, extra.height())};
}

Window::Window(const std::string& title) : native_(start_window(title)) {}

Window::~Window() = default;

std::string Window::title() const {
  return native_->top->windowTitle().toStdString();
}

Frame& Window::content(int margin) {
  if (!native_->content) {
    native_->content = std::make_unique<Frame>(std::make_unique<Frame::Native>(native_->top.get()));
    native_->column->addWidget(native_->content->native().widget);
    // No row takes extra height: it stays empty below the content.
    native_->column->addStretch(1);
  }
  native_->content->native().grid->setContentsMargins(margin, margin, margin, margin);
  return *native_->content;
}

// Polishing gives every widget its style's font and metrics; activating the
// layouts, innermost first, brings the size hints up to date. Neither
// handles a user event. https://doc.qt.io/qt-6/qlayout.html#activate
Size Window::requested_size() {
  TopWidget& top = *native_->top;
  top.ensurePolished();
  if (native_->content) native_->content->native().activate_layouts();
  top.layout()->activate();
  return size_of(top.sizeHint() + native_->frame_extra());
}

Size Window::screen_size() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? size_of(screen->geometry().size()) : Size{};
}

Size Window::size() const {
  return size_of(native_->top->size() + native_->frame_extra());
}

void Window::set_size(Size size) {
  TopWidget& top = *native_->top;
  const QSize wanted = qsize_of(size) - native_->frame_extra();
  top.resize(wanted);
  top.size_cut_short.reset();
  if (top.size() != wanted) top.size_cut_short = wanted;
}

Size Window::min_size() const {
  return size_of(native_->top->minimumSize() + native_->frame_extra());
}

void Window::set_min_size(Size size) {
  TopWidget& top = *native_->top;
  top.setMinimumSize(qsize_of(size) - native_->frame_extra());
  if (const std::optional<QSize> wanted = top.size_cut_short) {
    top.resize(*wanted);
    if (top.size() == *wanted) top.size_cut_short.reset();
  }
}

// The application's loop, until this window's close ends it: quitting on the
// last window closed is off (application.cpp), so a window closed outside
// run() leaves no quit behind. https://doc.qt.io/qt-6/qcoreapplication.html#exit
void Window::run() {
  Native& self = *native_;
  self.closed = false;
  self.top->show();
  if (!self.closed) {
    self.running = true;
    QApplication::exec();
    self.running = false;
  }
  self.queue->close();
}

void Window::close() {
  native_->top->close();
}

// Orca 43 speaks a change of description of the control that has the focus,
// and nothing that happens elsewhere in a window (Qt 6.4 sends no
// announcement of its own, and tells a change of description without its
// text). While a dialog has the keyboard (the file just chosen is measured
// as the dialog closes) the message waits for this window to get it back.
void Window::announce(const std::string& text) {
  if (!QAccessible::isActive() || text.empty()) return;
  native_->top->announce(QString::fromStdString(text));
}

// The message is told as a change of the focused control's description,
// with its text, and the description itself stays as it was: a reader
// speaks the change once, after it has read the control the focus came to,
// whether that reading is long past or still to come. Were the message
// the description, a reader that had not read the control yet would read it
// there as well, and say it twice. A reader also keeps the told text as the
// control's description; Qt's own report of a change, which comes without a
// text, right after it makes the reader forget it, so that the control is
// read with its own description when the focus next comes to it.
void TopWidget::announce(const QString& message) {
  if (!isActiveWindow()) {
    waiting_announcement = message;
    return;
  }
  waiting_announcement.clear();
  QWidget* const focused = focusWidget();
  if (focused == nullptr) return;
  tell_description(*focused, message);
  QAccessibleEvent forget(focused, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&forget);
}

void TopWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // After Qt has given the focus back to the window's own focus widget,
  // and a reader has been told.
  QTimer::singleShot(0, this, [this] {
    return_focus_on_activation();
    if (!waiting_announcement.isEmpty()) announce(waiting_announcement);
  });
}

// The timer belongs to the window: it never fires after the window is gone.
void Window::after(int milliseconds, std::function<void()> closure) {
  QTimer::singleShot(std::max(0, milliseconds), native_->top.get(),
                     [closure = std::move(closure)] { run_guarded(closure); });
}

void Window::post(std::function<void()> closure) {
  native_.from_any_thread().queue->post(std::move(closure));
}

Poster Window::poster() const {
  return Poster(native_->queue);
}

// Qt's own Tab walks the focus chain (creation order) and stops at widgets
// that are enabled, shown with the window and take focus by Tab; the same
// test here keeps this list what Tab does.
// https://doc.qt.io/qt-6/qwidget.html#nextInFocusChain
std::vector<Control*> testing::tab_order(const Window& window) {
  QWidget* const top = window.native().top.get();
  const Qt::FocusPolicy wanted =
      QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls
          ? Qt::TabFocus
          : Qt::StrongFocus;
  std::vector<Control*> order;
  for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
    const bool takes_tab = (w->focusPolicy() & wanted) == wanted;
    if (!takes_tab || !w->isEnabled() || !w->isVisibleTo(top) || w->focusProxy()) continue;
    if (Control* control = control_of(*w)) order.push_back(control);
  }
  return order;
}

}  // namespace quillmere::gui
