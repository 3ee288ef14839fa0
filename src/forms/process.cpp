#include "process.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace forms {

namespace {

// A termination signal is noted here and a byte sent to wake the event loop. Both stay valid
// until the process ends, as does the handler: the channel is made once and never closed.
std::atomic<bool> terminationRequested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
int terminationChannel[2] = { -1, -1 };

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
std::atomic<bool> platformStarting { false };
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
    const QByteArray line = QByteArray(kProgramName) + ": no display could be opened"
        + (display.isEmpty() ? QByteArray(" (DISPLAY is not set)") : " (DISPLAY=" + display + ")") + "\n";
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
            heldMessages.push_back({ type, message, copyOf(context.file), context.line, copyOf(context.function),
                copyOf(context.category) });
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
        const QMessageLogContext context(
            pointerTo(message.file), message.line, pointerTo(message.function), pointerTo(message.category));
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

    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationChannel);
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        struct sigaction inherited { };
        if (::sigaction(signal, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO)
            && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    // A starter that blocked them would leave the run deaf to them; one that came while they
    // were blocked is taken here.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int terminationSignalChannel()
{
    return terminationChannel[0];
}

bool takeTerminationSignal()
{
    if (terminationChannel[0] >= 0) {
        char bytes[16];
        while (::read(terminationChannel[0], bytes, sizeof bytes) > 0) { }
    }
    return terminationRequested.exchange(false);
}

bool prefersXWayland(const Environment& environment)
{
    if (!environment("QT_QPA_PLATFORM").isEmpty() || environment("DISPLAY").isEmpty())
        return false;
    return !environment("WAYLAND_DISPLAY").isEmpty() || environment("XDG_SESSION_TYPE") == "wayland";
}

void choosePlatform()
{
    if (prefersXWayland(qgetenv))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void startPlatform(const std::function<void()>& start)
{
    platformStarting.store(true);
    forwardedHandler = qInstallMessageHandler(onQtMessage);
    start();
    passOnHeldMessages();
}

void stopWatchingMessages()
{
    qInstallMessageHandler(forwardedHandler);
}

}  // namespace forms
