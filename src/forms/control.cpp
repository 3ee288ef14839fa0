/*
 * Implements size limits, placement, painting and pointer routing for controls that have no native
 * window. A graphic control belongs to a GraphicLayer, which keeps the widget it paints on. Any
 * change to its visibility, place, picture or caption asks that widget to repaint. The layer
 * paints controls in creation order and hit-tests them from the last created back. A left press
 * captures the pointer for one control until release, and a release inside it runs its click
 * handler through runHandler.
 */
#include "control.h"

#include "accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace forms {

QSize Constraints::apply(QSize size) const
{
    // A maximum of 0 or less sets no upper bound, and the minimum is applied last, so it wins over
    // a smaller maximum: width 300 with limits 50..200 gives 200, and with limits 250..200 gives
    // 250.
    auto limit = [](int value, int low, int high) {
        if (high > 0)
            value = std::min(value, high);
        return std::max(value, low);
    };
    return {limit(size.width(), minWidth, maxWidth), limit(size.height(), minHeight, maxHeight)};
}

void Control::SetBoundsRect(QRect rect)
{
    rect.setSize(constraints.apply(rect.size()));
    // An unchanged rectangle never reaches placeAt, so it causes no repaint.
    if (rect != BoundsRect())
        placeAt(rect);
}

void Control::SetTop(int top)
{
    // Moving keeps the height, and the result still passes through the size limits.
    QRect rect = BoundsRect();
    rect.moveTop(top);
    SetBoundsRect(rect);
}

void Control::SetHeight(int height)
{
    QRect rect = BoundsRect();
    rect.setHeight(height);
    SetBoundsRect(rect);
}

bool blockedByModalWindow(const QWidget& widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    // There is no block when no modal window is up, or when the widget lies in the modal window
    // itself.
    return modal && modal != widget.window();
}

GraphicControl::~GraphicControl()
{
    // Only a face made for a screen reader is released; 0 means none was asked for.
    if (accessibleId)
        QAccessible::deleteAccessibleInterface(accessibleId);
}

void GraphicControl::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    invalidate();
    notifyVisibilityChanged(*this);
}

void GraphicControl::placeAt(QRect rect)
{
    // The old and the new rectangles are both repainted, so the control leaves no trace where it
    // was.
    invalidate();
    rect_ = rect;
    invalidate();
}

void GraphicControl::invalidate() const
{
    // A control with no layer has no surface to repaint.
    if (layer_)
        layer_->surface().update(rect_);
}

void Picture::SetPicture(const QString& resource, bool centred)
{
    resource_ = resource;
    // An empty pixmap makes paint decode the new resource the next time it paints.
    pixmap_ = QPixmap();
    centred_ = centred;
    invalidate();
}

void Picture::paint(QPainter& painter) const
{
    if (pixmap_.isNull())
        pixmap_ = QPixmap(resource_);
    const QRect area = BoundsRect();
    QPoint origin = area.topLeft();
    if (centred_) {
        // Integer halves that truncate toward zero: a picture wider than its area loses
        // equal columns on both sides.
        origin += QPoint((area.width() - pixmap_.width()) / 2, (area.height() - pixmap_.height()) / 2);
    }
    // Saving and restoring keeps this clip from reaching the controls painted after this one.
    painter.save();
    painter.setClipRect(area);
    painter.drawPixmap(origin, pixmap_);
    painter.restore();
}

void Label::SetCaption(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    invalidate();
    notifyCaptionChanged(*this);
}

void Label::paint(QPainter& painter) const
{
    const QRect area = BoundsRect();
    if (!transparent)
        painter.fillRect(area, color);
    if (text_.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area);
    painter.setFont(font);
    painter.setPen(fontColor);
    // Without word wrap the text stays on one line, and the clip cuts whatever overflows the area.
    const int layout = Qt::AlignHCenter | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter.drawText(area, layout, text_);
    painter.restore();
}

void GraphicLayer::paint(QPainter& painter, const QRect& dirty) const
{
    for (const auto& control : controls_) {
        // Controls created later paint over earlier ones; those outside the dirty rectangle are
        // skipped.
        if (control->Visible() && control->BoundsRect().intersects(dirty))
            control->paint(painter);
    }
}

GraphicControl* GraphicLayer::controlAt(QPoint point) const
{
    // Searching in reverse order lets the topmost control, the one painted last, win the hit test.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        GraphicControl* control = it->get();
        if (control->Visible() && control->Enabled() && control->BoundsRect().contains(point))
            return control;
    }
    return nullptr;
}

GraphicControl* GraphicLayer::routeTo(QPoint point) const
{
    // While a control holds the capture, every pointer event goes to it, even outside its
    // rectangle.
    return captured_ ? captured_ : controlAt(point);
}

void GraphicLayer::press(QMouseEvent& event, bool startsClick)
{
    GraphicControl* control = routeTo(event.position().toPoint());
    // A press of another button, or on empty space, leaves any capture as it was.
    if (event.button() == Qt::LeftButton && control) {
        captured_ = control;
        clickPending_ = startsClick;
    }
}

void GraphicLayer::mousePress(QMouseEvent& event)
{
    press(event, true);
}

// The second press of a double click captures the pointer like any press, but its release
// makes no click.
void GraphicLayer::mouseDoubleClick(QMouseEvent& event)
{
    press(event, false);
}

void GraphicLayer::mouseMove(QMouseEvent& event)
{
    GraphicControl* control = routeTo(event.position().toPoint());
    if (!control) {
        surface_.unsetCursor();
        return;
    }
    // While a press is held, the cursor stays as it was at the press.
    if (!captured_ && surface_.cursor().shape() != control->Cursor())
        surface_.setCursor(control->Cursor());
    runHandler(control->OnMouseMove);
}

void GraphicLayer::mouseRelease(QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !captured_)
        return;
    GraphicControl* control = captured_;
    const bool clicked = clickPending_ && control->BoundsRect().contains(event.position().toPoint());
    // The capture is cleared before the handler runs, so a handler that opens a window finds no
    // press held.
    cancelCapture();
    if (clicked)
        click(*control);
}

void GraphicLayer::click(GraphicControl& control)
{
    runHandler(control.OnClick);
}

void GraphicLayer::cancelCapture()
{
    captured_ = nullptr;
    clickPending_ = false;
}

}  // namespace forms
