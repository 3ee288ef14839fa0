#include "accessible.h"

#include "application.h"
#include "control.h"
#include "form.h"
#include "surface.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace forms {

namespace {

// The graphic controls a widget carries; none once it is no surface, as while it is destroyed.
GraphicLayer* layerOf(QObject* object)
{
    if (auto* form = dynamic_cast<Surface<QWidget>*>(object))
        return &form->surface();
    if (auto* panel = dynamic_cast<Surface<QFrame>*>(object))
        return &panel->surface();
    return nullptr;
}

// Shows when it is visible on a visible surface and not wholly under windowed controls, which
// always lie above it.
bool showing(const GraphicControl& control)
{
    const QWidget& surface = control.layer()->surface();
    if (!control.Visible() || !surface.isVisible())
        return false;
    QRegion uncovered(control.BoundsRect());
    for (QObject* child : surface.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            uncovered -= widget->geometry();
    }
    return !uncovered.isEmpty();
}

void send(QAccessibleInterface* face, QAccessible::Event change)
{
    QAccessibleEvent event(face, change);
    QAccessible::updateAccessibility(&event);
}

// A graphic control as the user sees it: where it is, whether it shows, what a click on it does.
class GraphicControlFace : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit GraphicControlFace(GraphicControl& control) : control_(control), reportedShowing(showing(control)) {}

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return surface().window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(&surface()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const QRect bounds = control_.BoundsRect();
        return {surface().mapToGlobal(bounds.topLeft()), bounds.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !showing(control_);
        state.disabled = !control_.Enabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return control_.OnClick ? QStringList{pressAction()} : QStringList{};
    }

    // The screen reader's call returns at once: the click runs from the event loop, as a pointer's
    // does, and only where a pointer could make it.
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !control_.OnClick)
            return;
        GraphicControl* control = &control_;
        QMetaObject::invokeMethod(
            &surface(),
            [control] {
                if (showing(*control) && control->Enabled() && !blockedByModalWindow(control->layer()->surface()))
                    control->layer()->click(*control);
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Tells the screen reader when the control comes into sight or goes out of it.
    void checkShowing()
    {
        const bool now = showing(control_);
        if (now == reportedShowing)
            return;
        reportedShowing = now;
        send(this, now ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    }

protected:
    QWidget& surface() const { return control_.layer()->surface(); }

    GraphicControl& control_;
    bool reportedShowing;
};

class LabelFace : public GraphicControlFace {
public:
    explicit LabelFace(Label& label) : GraphicControlFace(label), label_(label) {}

    QAccessible::Role role() const override
    {
        switch (label_.kind) {
        case Label::Kind::Link:
            return QAccessible::Link;
        case Label::Kind::StatusLine:
            return QAccessible::StatusBar;
        case Label::Kind::Text:
            break;
        }
        return label_.OnClick ? QAccessible::Button : QAccessible::StaticText;
    }

    // A label without a caption, such as the title strip over the picture's title, is named by
    // what it does.
    QString text(QAccessible::Text kind) const override
    {
        const QString name = readableText(label_.Caption().isEmpty() ? label_.hint : label_.Caption());
        if (kind == QAccessible::Name)
            return name;
        if (kind == QAccessible::Description) {
            const QString description = readableText(label_.hint);
            return description == name ? QString() : description;
        }
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = GraphicControlFace::state();
        state.linked = label_.kind == Label::Kind::Link;
        return state;
    }

private:
    Label& label_;
};

class PictureFace : public GraphicControlFace {
public:
    using GraphicControlFace::GraphicControlFace;

    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Description ? readableText(control_.hint) : QString();
    }
};

QAccessibleInterface* faceOf(GraphicControl& control)
{
    if (control.accessibleId)
        return QAccessible::accessibleInterface(control.accessibleId);
    QAccessibleInterface* face;
    if (auto* label = dynamic_cast<Label*>(&control))
        face = new LabelFace(*label);
    else
        face = new PictureFace(control);
    control.accessibleId = QAccessible::registerAccessibleInterface(face);
    return face;
}

// A window or a panel: Qt's own description of the widget, with the graphic controls it carries
// among its children, in the order of the window's layout.
class SurfaceFace : public QAccessibleWidget {
public:
    SurfaceFace(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The main window is a window; any other window of the program shows over it, as a dialog.
    QAccessible::Role role() const override
    {
        auto* form = dynamic_cast<Form*>(widget());
        if (!form)
            return QAccessibleWidget::role();
        const Form* main = ::Application ? ::Application->MainForm() : nullptr;
        return main && main != form ? QAccessible::Dialog : QAccessible::Window;
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> all = children();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> all = children();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == child)
                return int(i);
        }
        return -1;
    }

    // The topmost child under the point, in screen coordinates: windowed controls lie above
    // every graphic control, and graphic controls above those created before them.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QAccessibleInterface* child : children()) {
            if (child->object() && !child->state().invisible && child->rect().contains(x, y))
                return child;
        }
        GraphicLayer* layer = layerOf(widget());
        if (!layer)
            return nullptr;
        const QPoint point = widget()->mapFromGlobal(QPoint(x, y));
        const auto& controls = layer->controls();
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            if ((*it)->BoundsRect().contains(point) && showing(**it))
                return faceOf(**it);
        }
        return nullptr;
    }

    void checkShowing()
    {
        GraphicLayer* layer = layerOf(widget());
        if (!layer)
            return;
        for (const auto& control : layer->controls()) {
            if (control->accessibleId)
                static_cast<GraphicControlFace*>(faceOf(*control))->checkShowing();
        }
    }

private:
    // The window's controls in the order of its layout, then whatever else it carries. A screen
    // reader takes the first child under the pointer for what lies there: the pictures, which the
    // other controls lie on, come last.
    std::vector<QAccessibleInterface*> children() const
    {
        std::vector<QAccessibleInterface*> all;
        std::vector<QAccessibleInterface*> pictures;
        auto add = [&all, &pictures](QAccessibleInterface* face) {
            auto& list = face && face->role() == QAccessible::Graphic ? pictures : all;
            if (face && std::find(list.begin(), list.end(), face) == list.end())
                list.push_back(face);
        };
        if (auto* form = dynamic_cast<Form*>(widget())) {
            for (Control* control : form->Controls()) {
                if (auto* graphic = dynamic_cast<GraphicControl*>(control))
                    add(faceOf(*graphic));
                else if (auto* windowed = dynamic_cast<QWidget*>(control))
                    add(QAccessible::queryAccessibleInterface(windowed));
            }
        }
        if (GraphicLayer* layer = layerOf(widget())) {
            for (const auto& control : layer->controls())
                add(faceOf(*control));
        }
        for (QObject* child : widget()->children()) {
            auto* windowed = qobject_cast<QWidget*>(child);
            if (windowed && !windowed->isWindow())
                add(QAccessible::queryAccessibleInterface(windowed));
        }
        all.insert(all.end(), pictures.begin(), pictures.end());
        return all;
    }
};

QAccessibleInterface* faceFactory(const QString&, QObject* object)
{
    if (dynamic_cast<Form*>(object))
        return new SurfaceFace(static_cast<QWidget*>(object), QAccessible::Window);
    if (dynamic_cast<Surface<QFrame>*>(object))
        return new SurfaceFace(static_cast<QWidget*>(object), QAccessible::Pane);
    return nullptr;
}

}  // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(faceFactory);
}

QString readableText(const QString& text)
{
    // Spaced out: no two visible characters side by side.
    bool spaced = text.size() > 1;
    for (qsizetype i = 1; spaced && i < text.size(); ++i)
        spaced = text[i - 1].isSpace() || text[i].isSpace();
    if (!spaced)
        return text;
    QString words;
    qsizetype spaces = 0;
    for (const QChar character : text) {
        if (character.isSpace()) {
            ++spaces;
            continue;
        }
        if (spaces > 1 && !words.isEmpty())
            words += u' ';
        spaces = 0;
        words += character;
    }
    return words;
}

void notifyCaptionChanged(GraphicControl& control)
{
    if (QAccessible::isActive() && control.layer())
        send(faceOf(control), QAccessible::NameChanged);
}

void notifyVisibilityChanged(GraphicControl& control)
{
    if (QAccessible::isActive() && control.accessibleId)
        static_cast<GraphicControlFace*>(faceOf(control))->checkShowing();
}

void notifyCoverageChanged(QWidget* surface)
{
    if (!QAccessible::isActive() || !surface)
        return;
    if (auto* face = dynamic_cast<SurfaceFace*>(QAccessible::queryAccessibleInterface(surface)))
        face->checkShowing();
}

void notifyNameChanged(QWidget& window)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(&window, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace forms
