#include "form.h"

#include "accessible.h"
#include "application.h"
#include "error.h"

#include <QCloseEvent>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace forms {

Form::Form()
{
    installAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

Form::~Form() = default;

void Form::Create()
{
    // The window holds the program's palette as its own, so that no palette that the desktop
    // gives a kind of control (buttons, text boxes) reaches the controls of the layout.
    setPalette(QApplication::palette());
    BuildFromLayout();
    if (visibleAtCreation_)
        showFromLayout();
}

void Form::SetCaption(const QString& caption)
{
    if (caption == windowTitle())
        return;
    setWindowTitle(caption);
    notifyNameChanged(*this);
}

void Form::setClientSize(int width, int height)
{
    designClientSize_ = {width, height};
    setFixedSize(width, height);
}

void Form::showFromLayout()
{
    if (centredOnScreen_) {
        centreOnScreen();
        centringOnFrame_ = true;
    }
    if (activeControl_)
        activeControl_->setFocus();
    show();
    activateWindow();
}

// The outer rectangle, frame included, goes to the middle of the screen's free area. The window
// manager tells the frame only once the window is shown, so until then the frame counts as none.
void Form::centreOnScreen()
{
    const QRect area = screen()->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

// Window managers frame a window as they map it, before it is first painted; a frame that comes
// later than that, or a move by the user, is left alone.
void Form::centreOnceFramed(bool lastChance)
{
    if (!centringOnFrame_)
        return;
    if (frameGeometry().size() != size()) {
        centringOnFrame_ = false;
        centreOnScreen();
    }
    if (lastChance)
        centringOnFrame_ = false;
}

void Form::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    centreOnceFramed(false);
}

void Form::Close()
{
    if (modal_) {
        SetModalResult(ModalResult::Cancel);
        return;
    }
    // A window closed from the task bar while minimised comes back first, so that the user sees
    // what its closing shows.
    if (isMinimized())
        showNormal();
    CloseAction action = CloseAction::Hide;
    if (OnClose)
        OnClose(action);
    if (action == CloseAction::None)
        return;
    if (this == ::Application->MainForm())
        ::Application->Terminate();
    else
        hide();
}

ModalResult Form::ShowModal()
{
    if (isVisible() || modal_ || !isEnabled())
        throw Error("Cannot make a visible window modal");

    ::Application->CancelPointerCapture();
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QWidget* previouslyActive = QApplication::activeWindow();

    // Application modality keeps every other window of the program from taking input
    // without changing how it looks.
    modal_ = true;
    modalResult_ = ModalResult::None;
    setWindowModality(Qt::ApplicationModal);
    placeForModalShowing();
    if (activeControl_)
        activeControl_->setFocus();
    show();
    raise();
    activateWindow();

    QEventLoop loop;
    modalLoop_ = &loop;
    while (modalResult_ == ModalResult::None) {
        if (::Application->Terminated()) {
            modalResult_ = ModalResult::Cancel;
            break;
        }
        loop.exec();
    }
    modalLoop_ = nullptr;

    hide();
    setWindowModality(Qt::NonModal);
    modal_ = false;
    QGuiApplication::restoreOverrideCursor();
    if (previouslyActive)
        previouslyActive->activateWindow();
    return modalResult_;
}

void Form::SetModalResult(ModalResult result)
{
    modalResult_ = result;
    if (modalLoop_ && result != ModalResult::None)
        modalLoop_->exit();
}

Control* Form::FindControl(std::string_view name) const
{
    for (Control* control : controls_) {
        if (control->Name() == name)
            return control;
    }
    return nullptr;
}

void Form::paintEvent(QPaintEvent* event)
{
    centreOnceFramed(true);
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    layer_.paint(painter, event->rect());
}

// The window decides itself whether it hides: Qt's own close must not.
void Form::closeEvent(QCloseEvent* event)
{
    event->ignore();
    runHandler([this] { Close(); });
}

// Anchored controls keep their distances to the anchored edges when the client area
// differs from the layout's; size limits win over anchors.
void Form::resizeEvent(QResizeEvent* event)
{
    const QSize previous = event->oldSize().isValid() ? event->oldSize() : designClientSize_;
    const int dx = width() - previous.width();
    const int dy = height() - previous.height();
    if (dx == 0 && dy == 0)
        return;
    for (Control* control : controls_) {
        QRect rect = control->BoundsRect();
        if (control->anchors & AnchorRight) {
            if (control->anchors & AnchorLeft)
                rect.setWidth(rect.width() + dx);
            else
                rect.translate(dx, 0);
        }
        if (control->anchors & AnchorBottom) {
            if (control->anchors & AnchorTop)
                rect.setHeight(rect.height() + dy);
            else
                rect.translate(0, dy);
        }
        control->SetBoundsRect(rect);
    }
}

}  // namespace forms
