#include "application.h"

#include "control.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStyleFactory>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

forms::Application* Application = nullptr;

namespace forms {

namespace {

const QEvent::Type kQuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt keeps a reference to its argument count for the whole run.
int qtArgumentCount = 1;
char qtProgramName[] = "tarvelin";
char* qtArguments[] = {qtProgramName, nullptr};

// A signal handler may do almost nothing: it writes one byte, and the event loop reads it.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

}  // namespace

void runHandler(const Handler& handler)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const std::exception& error) {
        if (::Application)
            ::Application->ShowException(error);
    }
}

Application::Application()
{
    ::Application = this;
    qt_ = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
    // The installed desktop entry's name: desktops match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarvelin"));
    // The run ends when the main window's close completes, not when windows are hidden.
    qt_->setQuitOnLastWindowClosed(false);
    qt_->installEventFilter(this);
    // Fonts of the same size and weight where the layouts' own are missing.
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("Impact"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    watchTerminationSignals();
}

Application::~Application()
{
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        it->reset();
    forms_.clear();
    delete signalNotifier_;
    signalNotifier_ = nullptr;
    qt_.reset();
    for (int& end : terminationPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    ::Application = nullptr;
}

void Application::Initialize()
{
    // One look on every desktop, so that the layouts look as designed.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void Application::Run()
{
    while (!terminated_)
        QApplication::exec();
}

void Application::Terminate()
{
    QCoreApplication::postEvent(this, new QEvent(kQuitRequest));
}

bool Application::event(QEvent* event)
{
    if (event->type() != kQuitRequest)
        return QObject::event(event);
    terminated_ = true;
    QCoreApplication::exit(0);
    return true;
}

// Qt asks the program to quit when the desktop session ends; no window is to be closed then.
bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qt_.get() && event->type() == QEvent::Quit) {
        endFromOutside();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Application::endFromOutside()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

void Application::watchTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationPipe) != 0)
        return;
    signalNotifier_ = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        endFromOutside();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void Application::CancelPointerCapture()
{
    for (const auto& form : forms_)
        form->surface().cancelCapture();
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

QString Application::errorBoxText(const QString& message)
{
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

void Application::ShowException(const std::exception& error)
{
    CancelPointerCapture();
    QMessageBox box(QMessageBox::Critical, title_, errorBoxText(QString::fromUtf8(error.what())), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace forms
