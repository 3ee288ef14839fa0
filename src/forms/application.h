// The application object: start-up, the windows it owns, the event loop, the error box and
// the end of the run.
#pragma once

#include "form.h"
#include "process.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QApplication;
class QSocketNotifier;

namespace forms {

class Application : public QObject {
public:
    // The platform's own start-up. The program takes no command line, so Qt sees none. When no
    // display can be opened, says so in one line on standard error and ends the process with
    // exit code 1; when the display goes away later, ends it quietly with exit code 0, as at
    // the end of the desktop session.
    Application();
    // The end of the run: the windows are destroyed in the reverse order of their creation.
    ~Application() override;

    // Gives every window of the program the same look on every desktop.
    void Initialize();
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // The variable holds the window before the window builds itself; the first window
    // created becomes the main window once it is built.
    template <class F>
    void CreateForm(F*& variable)
    {
        auto* form = new F();
        variable = form;
        forms_.emplace_back(form);
        // A run already ended from outside shows nothing more.
        if (takeTerminationSignal())
            form->setAttribute(Qt::WA_DontShowOnScreen);
        form->Create();
        if (!mainForm_)
            mainForm_ = form;
    }

    Form* MainForm() const { return mainForm_; }

    // Runs the event loop until the terminated flag is set.
    void Run();
    // Posts the quit request; the loop sets the terminated flag when it takes it.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The error box: the message with a full stop appended unless it ends in one or in a
    // character below it, under the application title, with a stop icon and one OK button.
    void ShowException(const std::exception& error);
    // Ends any press in progress, on every window of the program.
    void CancelPointerCapture();
    static QString errorBoxText(const QString& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Log-off, shut-down or a termination signal: the run ends without the closing sequence.
    void endFromOutside();
    void watchTerminationSignals();
    // Ends the run if a termination signal has come since the last look; tells whether the
    // run has ended.
    bool takeTerminationSignal();

    std::unique_ptr<QApplication> qt_;
    std::vector<std::unique_ptr<Form>> forms_;
    Form* mainForm_ = nullptr;
    std::optional<QPalette> look_;
    QString title_;
    bool terminated_ = false;
    QSocketNotifier* signalNotifier_ = nullptr;
};

}  // namespace forms

// The program's application object.
extern forms::Application* Application;
