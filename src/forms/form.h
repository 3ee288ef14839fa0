// A top-level window built from its layout: a surface of graphic controls with windowed
// controls above it.
#pragma once

#include "control.h"
#include "surface.h"

#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QEventLoop;

namespace forms {

enum class CloseAction { None, Hide };
enum class ModalResult { None, Cancel };

class Form : public Surface<QWidget> {
public:
    Form();
    ~Form() override;

    // Builds the window from its layout and shows it if the layout says so.
    void Create();

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption);

    // A modal window only learns that it is to end its modal showing. Any other window runs
    // its OnClose handler, then ends the run if it is the main window, or hides.
    void Close();
    std::function<void(CloseAction&)> OnClose;

    // Shows the window above all others of the program, which take no input until it is
    // closed, and returns then. Throws forms::Error when the window is already visible,
    // already modal or disabled.
    ModalResult ShowModal();
    void SetModalResult(ModalResult result);

    // A control of the layout by its name, such as "Button16" or "Label7"; nullptr if none.
    Control* FindControl(std::string_view name) const;
    // Every control of the layout, in creation order.
    const std::vector<Control*>& Controls() const { return controls_; }

protected:
    virtual void BuildFromLayout() = 0;

    // Layout helpers for BuildFromLayout.
    void setClientSize(int width, int height);
    void setVisibleAtCreation(bool visible) { visibleAtCreation_ = visible; }
    void setCentredOnScreen(bool centred) { centredOnScreen_ = centred; }
    void setActiveControl(QWidget* control) { activeControl_ = control; }
    // Every control of the layout, in creation order: found by name, and kept anchored.
    void addControl(Control& control) { controls_.push_back(&control); }
    // Where the window is placed on its modal showing; by default where it is.
    virtual void placeForModalShowing() {}

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void showFromLayout();
    void centreOnScreen();
    void centreOnceFramed(bool lastChance);

    std::vector<Control*> controls_;
    QSize designClientSize_;
    bool visibleAtCreation_ = false;
    bool centredOnScreen_ = false;
    bool centringOnFrame_ = false;  // centred again once the window manager has framed it
    QWidget* activeControl_ = nullptr;
    bool modal_ = false;
    ModalResult modalResult_ = ModalResult::None;
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace forms
