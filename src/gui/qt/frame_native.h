// A frame of the Qt backend: a QWidget with a QGridLayout, owning the
// controls and frames made in it.
#pragma once

#include <QGridLayout>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "gui/qt/control_native.h"
#include "gui/widgets.h"

namespace quillmere::gui {

struct Frame::Native {
  explicit Native(QWidget* parent);
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Puts a widget, already a child of `widget`, into its cell.
  void place(QWidget* child, const Cell& cell);
  // Takes a newly made control, whose widget is a child of `widget`: the
  // frame keeps it and puts its widget into the cell.
  template <typename Kind>
  Kind& adopt(const Cell& cell, std::unique_ptr<Control::Native> native) {
    QWidget* child = native->widget;
    std::unique_ptr<Kind> made = make_control<Kind>(std::move(native));
    Kind& result = *made;
    controls.push_back(std::move(made));
    place(child, cell);
    return result;
  }
  void set_column_weight(int column, int weight);
  // Lays out the inner frames first, then this one: each activation tells
  // the enclosing layout that its size hint changed, without waiting for
  // the LayoutRequest events Qt posts for that.
  void activate_layouts();

  QPointer<QWidget> widget;
  QGridLayout* grid;
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<std::unique_ptr<Frame>> frames;

 private:
  void move_filler(int column);
  void apply_stretch(int column);

  // Without any weight the extra width stays empty right of the last
  // column, where an empty column that alone stretches takes it: Qt would
  // otherwise share it among the columns whose widgets can grow.
  std::map<int, int> weights_;
  int filler_column_ = 0;
};

}  // namespace quillmere::gui
