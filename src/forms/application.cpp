#include "application.h"

#include "control.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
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

// A termination signal is noted here and a byte sent to wake the event loop. Both stay valid
// until the process ends, as does the handler: the channel is made once and never closed.
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
int terminationChannel[2] = {-1, -1};

void onTerminationSignal(int)
{
    const int savedErrno = errno;
    terminationRequested.store(true);
    const char byte = 0;
    // Never SIGPIPE, and never waits: a full channel already holds a wake-up.
    [[maybe_unused]] const ssize_t sent = ::send(terminationChannel[1], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    errno = savedErrno;
}

// While the platform starts, Qt's messages are held back: should it fail for want of a display,
// one line of ours says so in their place. Otherwise they go on as Qt would have written them.
struct HeldMessage {
    QtMsgType type;
    QString text;
    std::optional<std::string> file;
    int line;
    std::optional<std::string> function;
    std::optional<std::string> category;
};

QtMessageHandler forwardedHandler = nullptr;
std::atomic<bool> platformStarting{false};
std::mutex heldMessagesMutex;
std::vector<HeldMessage> heldMessages;

std::optional<std::string> copyOf(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

const char* pointerTo(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

[[noreturn]] void endForWantOfADisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray line = QByteArray(qtProgramName) + ": no display could be opened" +
                            (display.isEmpty() ? QByteArray(" (DISPLAY is not set)") : " (DISPLAY=" + display + ")") + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    ::_exit(1);
}

// What Qt's X11 platform says when the X server has gone, before it ends the process itself
// with exit code 1 from deep inside its event handling.
bool tellsOfALostDisplay(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && platformStarting.load())
        endForWantOfADisplay();
    // The display goes with the desktop session as a rule: the run ends as at any end of the
    // session, with exit code 0 and without a word. Qt leaves no way back into our loop, and
    // the windows went with the server; nothing of ours is left to save.
    if (tellsOfALostDisplay(type, message))
        ::_exit(0);
    if (platformStarting.load()) {
        const std::lock_guard lock(heldMessagesMutex);
        if (platformStarting.load()) {
            heldMessages.push_back({type, message, copyOf(context.file), context.line, copyOf(context.function),
                                    copyOf(context.category)});
            return;
        }
    }
    forwardedHandler(type, context, message);
}

void passOnHeldMessages()
{
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(heldMessagesMutex);
        platformStarting.store(false);
        held.swap(heldMessages);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(pointerTo(message.file), message.line, pointerTo(message.function),
                                         pointerTo(message.category));
        forwardedHandler(message.type, context, message.text);
    }
}

}  // namespace

void PrepareProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;

    // open() takes the lowest free descriptor: in this order, the one just found closed.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", O_RDWR);
    }

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationChannel);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO) &&
            inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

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

bool prefersXWayland(const Environment& environment)
{
    if (!environment("QT_QPA_PLATFORM").isEmpty() || environment("DISPLAY").isEmpty())
        return false;
    return !environment("WAYLAND_DISPLAY").isEmpty() || environment("XDG_SESSION_TYPE") == "wayland";
}

Application::Application()
{
    PrepareProcess();
    ::Application = this;
    if (prefersXWayland(qgetenv))
        qputenv("QT_QPA_PLATFORM", "xcb");
    platformStarting.store(true);
    forwardedHandler = qInstallMessageHandler(onQtMessage);
    qt_ = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
    passOnHeldMessages();
    // The installed desktop entry's name: desktops match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarvelin"));
    // The run ends when the main window's close completes, not when windows are hidden.
    qt_->setQuitOnLastWindowClosed(false);
    qt_->installEventFilter(this);
    // The toolkit's own texts, such as the text view's menu, read as a Russian desktop shows
    // them, whatever the user's language: the program speaks Russian. Without the translations
    // they stay in English.
    auto* translator = new QTranslator(qt_.get());
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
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
    qInstallMessageHandler(forwardedHandler);
    // The run is over: a signal that came after its end has been answered by it.
    terminationRequested.store(false);
    ::Application = nullptr;
}

// One look on every desktop, so that the layouts look as designed: their fixed colours (black
// captions, yellow texts) only read well beside the button face and window text of the light
// palette they were drawn with, whatever colours the desktop prefers.
void Application::Initialize()
{
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    look_ = style->standardPalette();
    // Every colour counts as chosen by the program, so that Qt keeps all of them when the
    // desktop's palette changes.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            look_->setBrush(group, colorRole, look_->brush(group, colorRole));
        }
    }
    QApplication::setPalette(*look_);
}

void Application::Run()
{
    takeTerminationSignal();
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
// A palette that the desktop sets later gives way to the program's look again.
bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qt_.get() && event->type() == QEvent::Quit) {
        endFromOutside();
        return true;
    }
    if (watched == qt_.get() && event->type() == QEvent::ApplicationPaletteChange && look_ &&
        QApplication::palette() != *look_)
        QApplication::setPalette(*look_);
    return QObject::eventFilter(watched, event);
}

void Application::endFromOutside()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

// The handlers are in place since PrepareProcess; the loop now listens to them.
void Application::watchTerminationSignals()
{
    if (terminationChannel[0] < 0)
        return;
    signalNotifier_ = new QSocketNotifier(terminationChannel[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(terminationChannel[0], bytes, sizeof bytes) > 0) {
        }
        takeTerminationSignal();
    });
}

bool Application::takeTerminationSignal()
{
    if (terminationRequested.exchange(false))
        endFromOutside();
    return terminated_;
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
    if (takeTerminationSignal())
        return;
    CancelPointerCapture();
    QMessageBox box(QMessageBox::Critical, title_, errorBoxText(QString::fromUtf8(error.what())), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace forms
