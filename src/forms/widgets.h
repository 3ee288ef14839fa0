// The windowed controls: push buttons, the read-only text view and the bevelled panel.
#pragma once

#include "accessible.h"
#include "control.h"
#include "surface.h"

#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstddef>
#include <string>

namespace forms {

// A control with a widget of its own; its place is the widget's geometry.
template <class Widget>
class Windowed : public Widget, public Control {
public:
    // The pointer over a child window belongs to it: nothing it leaves unhandled passes on to
    // the surface beneath.
    Windowed(std::string name, QWidget* parent) : Widget(parent), Control(std::move(name))
    {
        Widget::setAttribute(Qt::WA_NoMousePropagation);
    }

    QRect BoundsRect() const override { return Widget::geometry(); }
    bool Visible() const { return !Widget::isHidden(); }
    // A control that hides with the keyboard focus leaves it with its window, not with the
    // next control, so that the next key press opens nothing the user did not choose.
    void SetVisible(bool visible)
    {
        if (!visible && (Widget::hasFocus() || Widget::isAncestorOf(QApplication::focusWidget())))
            Widget::window()->setFocus(Qt::OtherFocusReason);
        Widget::setVisible(visible);
        notifyCoverageChanged(Widget::parentWidget());
    }

protected:
    void placeAt(QRect rect) override
    {
        Widget::setGeometry(rect);
        notifyCoverageChanged(Widget::parentWidget());
    }
};

class PushButton : public Windowed<QPushButton> {
public:
    PushButton(std::string name, QWidget* parent);
    // A disabled button does not take the pointer: it falls through to the surface beneath. Nor
    // does it take the focus, and a screen reader hears so.
    void SetEnabled(bool enabled);
    // The caption's colour while the button is enabled; a disabled one shows its caption greyed.
    void SetFontColor(const QColor& color);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Qt::FocusPolicy enabledFocusPolicy_ = Qt::StrongFocus;
};

class Memo;

// The lines of a text view, as its owner reads and loads them.
class MemoLines {
public:
    explicit MemoLines(Memo& memo) : memo_(memo) {}
    // Replaces the whole text with the file's; a file whose text is what the view already
    // holds leaves the view untouched, scroll position and selection included.
    // Throws forms::Error when the file cannot be opened or its text is too large.
    void LoadFromFile(const std::string& fileName);
    // The text of a line without its line end; an empty string past the last line.
    QString operator[](int index) const;

private:
    Memo& memo_;
};

// A read-only multi-line text box without line wrapping.
class Memo : public Windowed<QPlainTextEdit> {
public:
    // The largest text, in bytes of Windows-1251 with CR LF line ends, that the view takes.
    // The worst text of a size is one long line whose script changes at every letter, which
    // the view lays out as a whole, a run of text for each letter: at this size a click that
    // shows it in place of another such text takes about 0.3 s, where a many-lined text takes
    // milliseconds. The dictionary's own sections are a few dozen kilobytes at most.
    static constexpr std::size_t kCapacity = 64 * 1024;

    Memo(std::string name, QWidget* parent);

    MemoLines Lines{*this};

    // Sets the text, given in Windows-1251 with CR LF line ends, unless the view holds it.
    void SetText(std::string_view text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A raised bevelled panel; labels on it are graphic controls of its own surface.
class Panel : public Windowed<Surface<QFrame>> {
public:
    Panel(std::string name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace forms
