// The screen reader's view of the widgets whose Qt class tells too little
// of them: the slider of doubles (its value in seconds and as the time it
// shows), the list named by its caption, the strip (a picture), the window
// and the separator (a plain QWidget and QFrame read as a filler and a
// frame). Qt asks for these only once a screen reader (or a test) is
// there; until then none is made.
// https://doc.qt.io/qt-6/qaccessible.html#installFactory
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QVariant>

class QLabel;
class QWidget;

namespace quillmere::gui {

// Every view the kit makes derives from this too, which tells it apart
// from a view Qt made of the same widget before the kit said how.
class KitView {
 public:
  virtual ~KitView() = default;
};

using AccessibleMaker = QAccessibleInterface* (*)(QWidget& widget);

// A screen reader meets `widget` through what `maker` makes of it, from
// now on. Called right after the widget is made.
void make_accessible_with(QWidget& widget, AccessibleMaker maker);
// A screen reader meets `widget` as Qt's plain widget view with `role`.
void make_accessible_as(QWidget& widget, QAccessible::Role role);

// Makes the above known to Qt; once, with the application.
void install_accessible_factory();

// The label the kit linked to `widget` as its caption, if any.
QLabel* caption_of(const QWidget& widget);

// Tells a screen reader, when one is there, that the value `widget` shows
// changed.
void announce_value_change(QWidget& widget, const QVariant& value);

}  // namespace quillmere::gui
