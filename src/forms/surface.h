// A widget whose own surface carries graphic controls: it hands them the pointer.
#pragma once

#include "control.h"

#include <QMouseEvent>

namespace forms {

template <class Widget>
class Surface : public Widget {
public:
    using Widget::Widget;
    GraphicLayer& surface() { return layer_; }

protected:
    void mousePressEvent(QMouseEvent* event) override { layer_.mousePress(*event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { layer_.mouseDoubleClick(*event); }
    void mouseMoveEvent(QMouseEvent* event) override { layer_.mouseMove(*event); }
    void mouseReleaseEvent(QMouseEvent* event) override { layer_.mouseRelease(*event); }

    GraphicLayer layer_{*this};
};

}  // namespace forms
