// The program as its entry point builds it, for tests that drive its windows with real input.
#pragma once

#include "About.h"
#include "StartUp.h"
#include "Main.h"
#include "content/sections.h"
#include "forms/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace testing {

// A working directory with a copy of the delivered archive, the windows built as the entry
// point builds them, and everything torn down again afterwards.
class Program {
public:
    // beforeStartUp runs once the application object exists, before the windows are built.
    explicit Program(const std::function<void()>& beforeStartUp = {})
    {
        QVERIFY(QDir::setCurrent(archive_.path()));
        const QDir delivered(QString::fromLocal8Bit(qgetenv("TARVELIN_ARCHIVE")));
        for (const content::Section& row : content::sections()) {
            const QString name = QString::fromLatin1(row.fileName.data(), row.fileName.size());
            QVERIFY(QFile::copy(delivered.filePath(name), name));
        }
        application_ = std::make_unique<forms::Application>();
        if (beforeStartUp)
            beforeStartUp();
        StartUp();
        // A run ended while the windows were built shows none of them.
        if (!Application->Terminated())
            QVERIFY(QTest::qWaitForWindowExposed(Mainbox));
    }

    ~Program()
    {
        // A run that ended leaves Qt's loops told to quit; the next program starts afresh.
        if (Application->Terminated()) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        application_.reset();
        Mainbox = nullptr;
        Aboutbox = nullptr;
    }

    static void writeSection(const char* name, const QByteArray& bytes)
    {
        QFile file(QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private:
    QTemporaryDir archive_;
    std::unique_ptr<forms::Application> application_;
};

inline QPushButton* key(const char* name)
{
    return Mainbox->findChild<QPushButton*>(QString::fromLatin1(name));
}

inline QPoint centreOf(const char* name)
{
    return Mainbox->FindControl(name)->BoundsRect().center();
}

inline void clickOn(const char* name)
{
    if (QPushButton* button = key(name))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::mouseClick(Mainbox, Qt::LeftButton, {}, centreOf(name));
}

// What an error box showed, read while it is up and then dismissed with Enter.
struct ErrorBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool seen = false;
};

inline void answerNextErrorBox(ErrorBox& seen)
{
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()), true};
        QTest::keyClick(box, Qt::Key_Enter);
    });
}

// A close request as the window system hands it to the window.
inline void requestClose(QWidget* window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// Ends the About window's modal showing when the checks that ran while it was up leave it up:
// at once when one of them failed, and with a failure of its own when the window is still up
// some seconds later. Either way the test reports instead of waiting for the suite's time-out.
class AboutWindowGuard {
public:
    AboutWindowGuard() = default;
    AboutWindowGuard(const AboutWindowGuard&) = delete;
    AboutWindowGuard& operator=(const AboutWindowGuard&) = delete;

    ~AboutWindowGuard()
    {
        if (!Aboutbox || !Aboutbox->isVisible())
            return;
        if (QTest::currentTestFailed()) {
            Aboutbox->Close();
            return;
        }
        QTimer::singleShot(kStillUpAfter, Aboutbox, [] {
            if (!Aboutbox->isVisible())
                return;
            Aboutbox->Close();
            QFAIL("The About window is still up after the test's last step");
        });
    }

private:
    static constexpr int kStillUpAfter = 5000;  // milliseconds
};

// Runs an action as soon as the About window is shown modally.
inline void whenAboutShows(std::function<void()> action)
{
    // Owned by the window, so that a poll whose window never showed goes with the program.
    auto* poll = new QTimer(Aboutbox);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (!Aboutbox->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        const AboutWindowGuard guard;
        action();
    });
    poll->start();
}

}  // namespace testing
