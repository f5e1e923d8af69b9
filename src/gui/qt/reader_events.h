// What the kit tells a screen reader on Linux beyond what Qt tells it.
//
// Qt 6.4 tells AT-SPI that a description changed but not what it became,
// and Orca 43 speaks only the text that comes with the change; the kit sends
// the change with its text itself, on the accessibility bus Qt already
// speaks on, as the same application. A slider whose time the kit tells so
// holds back Qt's report of its bare number meanwhile, which Orca would
// speak first.
// https://gitlab.gnome.org/GNOME/at-spi2-core/-/blob/main/xml/Event.xml
#pragma once

#include <QString>

class QWidget;

namespace quillmere::gui {

// Tells a screen reader, when one is there, that `widget`'s description is
// now `text`. Call it after the widget's own description has been set.
void tell_description(QWidget& widget, const QString& text);

// While one lives, Qt tells a screen reader of no change of `widget`'s
// value; every other report passes as usual. For a change made with the
// widget's signals blocked, so that nothing else happens meanwhile.
class ValueReportsHeld {
 public:
  explicit ValueReportsHeld(QWidget& widget);
  ~ValueReportsHeld();
  ValueReportsHeld(const ValueReportsHeld&) = delete;
  ValueReportsHeld& operator=(const ValueReportsHeld&) = delete;

 private:
  QWidget* earlier_;
};

}  // namespace quillmere::gui
