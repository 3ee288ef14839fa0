// Controls of a window. Graphic controls (pictures, labels) own no native window: the widget
// they lie on paints them onto its own surface and routes the pointer to them. Windowed
// controls (buttons, the text view, panels) are Qt widgets and so always lie above them.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMouseEvent;
class QPainter;
class QWidget;

namespace forms {

using Handler = std::function<void()>;

// Runs a handler; an error it raises ends the handler and is shown in the error box.
// Every place where an event enters the program's code goes through here.
void runHandler(const Handler& handler);

// Whether a modal window of the program keeps this widget's window from taking input: then no
// click reaches it, from the pointer, the keyboard or a screen reader.
bool blockedByModalWindow(const QWidget& widget);

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
inline constexpr int kAnchorsLeftTop = AnchorLeft | AnchorTop;

// Size limits; 0 is no limit.
struct Constraints {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;

    static Constraints fixed(int width, int height) { return {width, height, width, height}; }
    QSize apply(QSize size) const;
};

class Control {
public:
    explicit Control(std::string name) : name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }

    Handler OnClick;
    Handler OnMouseMove;

    virtual QRect BoundsRect() const = 0;
    void SetBoundsRect(QRect rect);  // within the size limits
    int Top() const { return BoundsRect().top(); }
    int Height() const { return BoundsRect().height(); }
    void SetTop(int top);
    void SetHeight(int height);

    int anchors = kAnchorsLeftTop;
    Constraints constraints;

protected:
    virtual void placeAt(QRect rect) = 0;

private:
    std::string name_;
};

class GraphicLayer;

class GraphicControl : public Control {
public:
    using Control::Control;
    ~GraphicControl() override;

    QRect BoundsRect() const override { return rect_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return true; }
    Qt::CursorShape Cursor() const { return cursor_; }
    void SetCursor(Qt::CursorShape cursor) { cursor_ = cursor; }
    GraphicLayer* layer() const { return layer_; }

    // What the window tells of the control where the pointer is over it; empty when nothing
    // of its own. A screen reader reads it as the control's description.
    QString hint;

    virtual void paint(QPainter& painter) const = 0;

    // The control's face for a screen reader: made when one first asks for it, and kept as long
    // as the control lives. 0 while none was asked for.
    unsigned accessibleId = 0;

protected:
    void placeAt(QRect rect) override;
    void invalidate() const;

private:
    friend class GraphicLayer;
    GraphicLayer* layer_ = nullptr;
    QRect rect_;
    bool visible_ = true;
    Qt::CursorShape cursor_ = Qt::ArrowCursor;
};

class Picture : public GraphicControl {
public:
    using GraphicControl::GraphicControl;
    // At natural size, from the top-left corner or centred; never stretched. The picture is
    // decoded when it is first painted, so a window that stays hidden costs no decoding.
    void SetPicture(const QString& resource, bool centred);
    void paint(QPainter& painter) const override;

private:
    QString resource_;
    mutable QPixmap pixmap_;
    bool centred_ = false;
};

class Label : public GraphicControl {
public:
    using GraphicControl::GraphicControl;

    // What the label is to a user: a text, a link that opens something, or the stripe that
    // tells what lies under the pointer.
    enum class Kind { Text, Link, StatusLine };
    Kind kind = Kind::Text;

    const QString& Caption() const { return text_; }
    // Setting the text the label already shows repaints nothing.
    void SetCaption(const QString& text);

    QFont font;
    QColor fontColor = Qt::black;
    QColor color;              // the fill of an opaque label
    bool transparent = false;  // paints only its text, but still owns its whole rectangle
    bool wordWrap = false;

    void paint(QPainter& painter) const override;

private:
    QString text_;
};

// The graphic controls of one widget: painted bottom to top in creation order, hit-tested
// top to bottom. A press of the primary button on a control captures the pointer for it
// until the release; a release inside it makes a click.
class GraphicLayer {
public:
    explicit GraphicLayer(QWidget& surface) : surface_(surface) {}

    template <class C>
    C& add(std::string name, QRect rect)
    {
        auto control = std::make_unique<C>(std::move(name));
        C& added = *control;
        control->layer_ = this;
        control->rect_ = rect;
        controls_.push_back(std::move(control));
        return added;
    }

    const std::vector<std::unique_ptr<GraphicControl>>& controls() const { return controls_; }
    QWidget& surface() const { return surface_; }

    void paint(QPainter& painter, const QRect& dirty) const;
    void mousePress(QMouseEvent& event);
    void mouseDoubleClick(QMouseEvent& event);
    void mouseMove(QMouseEvent& event);
    void mouseRelease(QMouseEvent& event);
    void cancelCapture();
    // A click on a control, from the pointer or from a screen reader's press action.
    void click(GraphicControl& control);

private:
    GraphicControl* controlAt(QPoint point) const;
    GraphicControl* routeTo(QPoint point) const;
    void press(QMouseEvent& event, bool startsClick);

    QWidget& surface_;
    std::vector<std::unique_ptr<GraphicControl>> controls_;
    GraphicControl* captured_ = nullptr;
    bool clickPending_ = false;
};

}  // namespace forms
