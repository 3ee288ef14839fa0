// The process set-up on its own: standard descriptors, termination signals and their channel, the
// choice of platform, and Qt's messages while the platform starts. Each case runs in a child of
// its own, started afresh as a desktop starts the program, and bounded by a deadline.
#include "forms/process.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Category for the info message in the message-order test; its name shows up in the expected
// record as "tarvelin.test".
Q_LOGGING_CATEGORY(testCategory, "tarvelin.test")

// How a child ended: its exit code or the signal that ended it, what it reported about itself,
// and what it wrote on its standard error.
struct ChildEnd {
    // Set only when the deadline passed and the child was killed; exitCode and signal then keep
    // their defaults.
    bool hung = false;
    // Stays -1 when the child was ended by a signal or killed as hung, so only a normal exit can
    // give 0.
    int exitCode = -1;
    // Zero means no signal ended the child.
    int signal = 0;
    // Whatever the body returned, read from the report pipe; empty means it found nothing wrong.
    QByteArray report;
    // Both the child's standard output and its standard error, since the child points both at the
    // same pipe.
    QByteArray standardError;

    // The order of checks matters: a hung child was killed with SIGKILL, but its status is never
    // decoded, so hung is tested first. For example, a child ended by signal 9 gives "was ended by
    // signal 9 (KILL)".
    QString describe() const
    {
        if (hung)
            return QStringLiteral("was still running at the deadline and was killed");
        if (signal)
            return QStringLiteral("was ended by signal %1 (%2)")
                .arg(signal)
                .arg(QString::fromLatin1(::sigabbrev_np(signal)));
        return QStringLiteral("ended with exit code %1").arg(exitCode);
    }
};

// Runs body in a forked child with the termination signals as a desktop hands them over (the
// test framework's own handlers removed) and its standard error caught. body gives what it found
// wrong, or nothing. A child still running after the deadline is killed and reported as hung.
ChildEnd inChild(const std::function<std::string()>& body, std::chrono::seconds deadline = 3s)
{
    // Both pipes are made before the fork, so parent and child hold the same pair; each end is
    // opened close-on-exec.
    int report[2];
    int standardError[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(standardError, O_CLOEXEC) != 0)
        qFatal("no pipe for the child");
    const pid_t child = ::fork();
    if (child == 0) {
        // The child starts from default dispositions for these signals, so each case sets up
        // blocking or ignoring itself before it prepares the process.
        for (const int number : { SIGTERM, SIGHUP, SIGINT, SIGPIPE })
            ::signal(number, SIG_DFL);
        // What the test framework would write goes with standard error, not into the test's log.
        ::dup2(standardError[1], STDERR_FILENO);
        ::dup2(standardError[1], STDOUT_FILENO);
        // The body runs entirely in the child, so whatever it changes (signals, descriptors,
        // environment, a QApplication) never reaches the test process or the next case.
        const std::string found = body();
        // An empty result writes nothing, which the parent sees as an empty report. The _exit that
        // follows skips exit handlers and the flushing of stdio buffers copied from the parent.
        [[maybe_unused]] const ssize_t written = ::write(report[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(standardError[1]);

    // The parent closed its copies of the write ends just above. Without that, neither pipe would
    // reach end-of-file when the child ends, and the loop below would run until the deadline.
    ChildEnd end;
    // One absolute deadline bounds both the reading loop and the wait loop, so a case takes at
    // most deadline in all, not twice over.
    const auto until = std::chrono::steady_clock::now() + deadline;
    // Entries are in the same order as into, so stream i is read into into[i].
    pollfd streams[2] = { { report[0], POLLIN, 0 }, { standardError[0], POLLIN, 0 } };
    QByteArray* into[2] = { &end.report, &end.standardError };
    // Counts the pipes not yet at end-of-file; reading stops when both are.
    int open = 2;
    while (open > 0) {
        // The time left is computed afresh on each pass; with the default 3s and 2.4s already
        // gone, poll waits at most 600ms.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // A poll that times out (0) or fails (-1) ends the reading, and the wait loop below then
        // decides whether the child hung.
        if (left <= 0ms || ::poll(streams, 2, int(left.count())) <= 0)
            break;
        for (int stream = 0; stream < 2; ++stream) {
            // A pipe whose writer is gone may show POLLHUP without POLLIN; the read then returns 0
            // and the pipe counts as closed.
            if (!streams[stream].revents)
                continue;
            char bytes[4096];
            // At most 4096 bytes are read per pass; any more are picked up on later passes.
            const ssize_t got = ::read(streams[stream].fd, bytes, sizeof bytes);
            if (got > 0) {
                into[stream]->append(bytes, got);
            } else {
                // poll ignores an entry with a negative descriptor, so a pipe at end-of-file (or
                // with a read error) is neither polled nor counted again.
                streams[stream].fd = -1;
                --open;
            }
        }
    }
    ::close(report[0]);
    ::close(standardError[0]);

    // Polls every millisecond until the shared deadline. If reading already stopped at the
    // deadline, the first pass finds the time up and kills a child that is still running.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            // The killed child is reaped with a blocking waitpid so it does not linger as a
            // zombie; its status is not decoded.
            end.hung = true;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return end;
        }
        ::usleep(1000);
    }
    // A normal exit fills exitCode; an ending by signal fills signal instead, for example SIGPIPE
    // when a write to a pipe with no reader is not handled.
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

// A child that ran its checks to their end: neither killed, nor hung, nor reporting a fault.
#define EXPECT_CHILD_PASSED(end, what)                                                                                 \
    do {                                                                                                               \
        const ChildEnd& ended = (end);                                                                                 \
        QVERIFY2(!ended.hung && !ended.signal && ended.exitCode == 0,                                                  \
            qPrintable(QStringLiteral("%1: the child %2; it wrote: %3")                                                \
                           .arg(what, ended.describe(), QString::fromLocal8Bit(ended.standardError))));                \
        QVERIFY2(                                                                                                      \
            ended.report.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(ended.report))));  \
    } while (false)

// Reads the /proc symlink for the descriptor, which names the file it is open on, such as
// "/dev/null". readlink does not add a terminator, so the returned length bounds the string; a
// closed descriptor makes readlink fail and yields "(closed)". Paths longer than 255 bytes are cut
// short.
std::string descriptorTarget(int descriptor)
{
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string("(closed)") : std::string(target, size_t(length));
}

// A timeout of 0 makes poll check without waiting. It is true only when data can be read now; a
// bare POLLHUP counts as not readable.
bool readable(int descriptor)
{
    pollfd watched { descriptor, POLLIN, 0 };
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

// sigabbrev_np gives the name without its prefix, so SIGHUP yields "HUP" and this returns
// "SIGHUP".
std::string signalName(int number)
{
    return std::string("SIG") + ::sigabbrev_np(number);
}

// Qt's messages as the handler that was there before the platform started receives them.
std::vector<std::string> received;
// Set by the test before the platform starts and cleared at the end of its start-up callback. A
// message that reaches recordMessage while it is set gets the "while starting: " prefix, which the
// test does not expect.
bool platformStarting = false;

// Records each message as "text [kind, category]", for example "the first of the toolkit [warning,
// default]". Kinds other than warning and info are written as "other".
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    received.push_back(std::string(platformStarting ? "while starting: " : "") + message.toStdString() + " ["
        + (type == QtWarningMsg     ? "warning"
                : type == QtInfoMsg ? "info"
                                    : "other")
        + ", " + (context.category ? context.category : "no category") + "]");
}

// The argument count and vector are static because QApplication keeps referring to them for its
// whole life. The object is never deleted: the child ends through _exit or through the platform
// ending the process.
void startQt()
{
    static int argumentCount = 1;
    static char name[] = "tarvelin";
    static char* arguments[] = { name, nullptr };
    new QApplication(argumentCount, arguments);
}

}  // namespace

// Each slot with a _data partner runs once per row of that table, each row in a child of its own.
class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void closedStandardDescriptorsOpenOnDevNull_data();
    void closedStandardDescriptorsOpenOnDevNull();
    void terminationSignalIsNotedAndWakesTheLoop_data();
    void terminationSignalIsNotedAndWakesTheLoop();
    void signalBlockedByTheStarterIsTaken_data();
    void signalBlockedByTheStarterIsTaken();
    void signalIgnoredByTheStarterStaysIgnored_data();
    void signalIgnoredByTheStarterStaysIgnored();
    void signalBeforeASecondPreparationIsKept();
    void writeToAClosedPipeIsAnErrorNotTheEnd();
    void platformChoice_data();
    void platformChoice();
    void messagesWhileThePlatformStartsComeAfterIt();
    void noDisplayIsOneLineAndExitCodeOne_data();
    void noDisplayIsOneLineAndExitCodeOne();
    void lostDisplayEndsQuietly();
};

// Rows close single descriptors and combinations, so that reopening one does not land on a
// descriptor meant for another.
void ProcessTest::closedStandardDescriptorsOpenOnDevNull_data()
{
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("standard input") << QList<int> { 0 };
    QTest::newRow("standard output") << QList<int> { 1 };
    QTest::newRow("standard error") << QList<int> { 2 };
    QTest::newRow("output and error") << QList<int> { 1, 2 };
    QTest::newRow("all three") << QList<int> { 0, 1, 2 };
}

// A descriptor left closed would be taken by the next file opened, such as the display's
// connection, and a warning written to standard error would land in it.
void ProcessTest::closedStandardDescriptorsOpenOnDevNull()
{
    QFETCH(QList<int>, closed);
    const ChildEnd end = inChild([&closed] {
        // The original targets are taken before anything is closed, so descriptors the case leaves
        // open can be checked for being left untouched. In the child, 1 and 2 both point at the
        // standard-error pipe.
        const std::string kept[3] = { descriptorTarget(0), descriptorTarget(1), descriptorTarget(2) };
        for (const int descriptor : closed)
            ::close(descriptor);
        forms::PrepareProcess();
        std::string found;
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            const std::string target = descriptorTarget(descriptor);
            // F_GETFL's access bits give the mode; a reopened descriptor must be read-write, since
            // any of the three may be used in either direction.
            const int mode = ::fcntl(descriptor, F_GETFL) & O_ACCMODE;
            if (closed.contains(descriptor) && (target != "/dev/null" || mode != O_RDWR))
                found += "closed descriptor " + std::to_string(descriptor) + " is " + target
                    + (mode == O_RDWR ? "" : " (not open for reading and writing)") + ", not /dev/null; ";
            // Preparation must leave an already open descriptor where it points, for example not
            // replace the pipe on 1 or 2 with /dev/null.
            if (!closed.contains(descriptor) && target != kept[descriptor])
                found += "open descriptor " + std::to_string(descriptor) + " became " + target + "; ";
        }
        // open returns the lowest free number, so if any of 0 to 2 were still free it would land
        // there. For instance, with all three closed and only 0 and 1 reopened, this would get 2.
        const int later = ::open("/dev/null", O_RDONLY);
        if (later <= STDERR_FILENO)
            found += "a file opened afterwards took standard descriptor " + std::to_string(later);
        return found;
    });
    EXPECT_CHILD_PASSED(end, "standard descriptors");
}

void ProcessTest::terminationSignalIsNotedAndWakesTheLoop_data()
{
    // Rows shared by the blocked and ignored cases through their _data slots.
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void ProcessTest::terminationSignalIsNotedAndWakesTheLoop()
{
    QFETCH(int, number);
    const ChildEnd end = inChild([number] {
        forms::PrepareProcess();
        // A negative channel means the preparation made none.
        const int channel = forms::terminationSignalChannel();
        if (channel < 0)
            return std::string("no channel after the preparation");
        // Before any signal both checks must be quiet; a readable channel here would wake the loop
        // for nothing.
        if (readable(channel) || forms::takeTerminationSignal())
            return std::string("a signal was noted before any came");
        ::raise(number);
        if (!readable(channel))
            return signalName(number) + " left the channel silent: the event loop would not wake";
        if (!forms::takeTerminationSignal())
            return signalName(number) + " was not noted";
        // Taking the signal must also drain the channel; otherwise the event loop would be woken
        // again by the same signal.
        if (readable(channel))
            return std::string("the channel still holds a wake-up after the signal was taken");
        // Taking clears the note, so a second call must report nothing.
        if (forms::takeTerminationSignal())
            return signalName(number) + " was noted twice";
        return std::string();
    });
    EXPECT_CHILD_PASSED(
        end, QStringLiteral("%1 while the process runs").arg(QString::fromStdString(signalName(number))));
}

void ProcessTest::signalBlockedByTheStarterIsTaken_data()
{
    terminationSignalIsNotedAndWakesTheLoop_data();
}

// A process inherits its starter's blocked signals, and a signal that came while blocked waits.
void ProcessTest::signalBlockedByTheStarterIsTaken()
{
    QFETCH(int, number);
    const ChildEnd end = inChild([number] {
        // The signal is blocked and raised before preparation, so it is pending when
        // PrepareProcess runs, as one sent to the starter while blocked would be.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, number);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        ::raise(number);
        forms::PrepareProcess();
        if (!forms::takeTerminationSignal())
            return signalName(number) + ", waiting while the starter blocked it, was not noted";
        ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
        if (sigismember(&blocked, number))
            return signalName(number) + " is still blocked: the run would not hear of it";
        return std::string();
    });
    EXPECT_CHILD_PASSED(
        end, QStringLiteral("%1 blocked by the starter").arg(QString::fromStdString(signalName(number))));
}

void ProcessTest::signalIgnoredByTheStarterStaysIgnored_data()
{
    terminationSignalIsNotedAndWakesTheLoop_data();
}

// nohup leaves SIGHUP ignored so that the program outlives the terminal.
void ProcessTest::signalIgnoredByTheStarterStaysIgnored()
{
    QFETCH(int, number);
    const ChildEnd end = inChild([number] {
        ::signal(number, SIG_IGN);
        forms::PrepareProcess();
        // A null new action makes sigaction only report the current one.
        struct sigaction now { };
        ::sigaction(number, nullptr, &now);
        if (now.sa_handler != SIG_IGN)
            return signalName(number) + " is no longer ignored";
        ::raise(number);
        return forms::takeTerminationSignal() ? signalName(number) + " was noted although ignored" : std::string();
    });
    EXPECT_CHILD_PASSED(
        end, QStringLiteral("%1 ignored by the starter").arg(QString::fromStdString(signalName(number))));
}

// The entry point prepares the process before the libraries start, the application object again.
void ProcessTest::signalBeforeASecondPreparationIsKept()
{
    const ChildEnd end = inChild([] {
        forms::PrepareProcess();
        // The channel from the first preparation; the second must keep it rather than make a new
        // one.
        const int channel = forms::terminationSignalChannel();
        ::raise(SIGTERM);
        forms::PrepareProcess();
        if (forms::terminationSignalChannel() != channel)
            return std::string("the second preparation made another channel");
        return forms::takeTerminationSignal() ? std::string() : std::string("the second preparation lost a SIGTERM");
    });
    EXPECT_CHILD_PASSED(end, "SIGTERM between two preparations");
}

void ProcessTest::writeToAClosedPipeIsAnErrorNotTheEnd()
{
    const ChildEnd end = inChild([] {
        forms::PrepareProcess();
        int ends[2];
        // With the read end closed, a write raises SIGPIPE. The child restored the default
        // disposition, so an unhandled signal would end the child with SIGPIPE instead of
        // returning -1 with EPIPE.
        if (::pipe(ends) != 0)
            return std::string("no pipe");
        ::close(ends[0]);
        const ssize_t written = ::write(ends[1], "x", 1);
        return written == -1 && errno == EPIPE ? std::string() : std::string("a write to a closed pipe did not fail");
    });
    EXPECT_CHILD_PASSED(end, "a write to a closed pipe (SIGPIPE)");
}

void ProcessTest::platformChoice_data()
{
    // A null QByteArray means the variable is unset; an empty one sets it to the empty string, as
    // the "empty choice is none" row does.
    QTest::addColumn<QByteArray>("platform"); // a null value: not set
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("chosen");
    // In every row without a user choice, xcb is expected only where there are signs of Wayland
    // (WAYLAND_DISPLAY or a "wayland" session type) and DISPLAY is set; otherwise the variable
    // stays unset.
    const QByteArray unset;
    QTest::newRow("X11 session") << unset << unset << QByteArray("x11") << QByteArray(":0") << unset;
    QTest::newRow("Wayland session") << unset << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0")
                                     << QByteArray("xcb");
    QTest::newRow("Wayland display only")
        << unset << QByteArray("wayland-0") << unset << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("session type only") << unset << unset << QByteArray("wayland") << QByteArray(":1")
                                       << QByteArray("xcb");
    QTest::newRow("Wayland without XWayland")
        << unset << QByteArray("wayland-0") << QByteArray("wayland") << unset << unset;
    QTest::newRow("user chose Wayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
                                        << QByteArray(":0") << QByteArray("wayland");
    QTest::newRow("user chose offscreen") << QByteArray("offscreen") << QByteArray("wayland-0") << QByteArray("wayland")
                                          << QByteArray(":0") << QByteArray("offscreen");
    QTest::newRow("empty choice is none")
        << QByteArray("") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("nothing set") << unset << unset << unset << unset << unset;
}

// The choice as the program makes it from its own environment.
void ProcessTest::platformChoice()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, chosen);
    const ChildEnd end = inChild([&] {
        // Pairs each variable with its row value, so all four are set or unset before the choice
        // is made.
        const std::pair<const char*, QByteArray> environment[] = { { "QT_QPA_PLATFORM", platform },
            { "WAYLAND_DISPLAY", waylandDisplay }, { "XDG_SESSION_TYPE", sessionType }, { "DISPLAY", display } };
        for (const auto& [name, value] : environment) {
            // The null and empty distinction maps to unsetenv and to setenv with an empty string.
            if (value.isNull())
                ::unsetenv(name);
            else
                ::setenv(name, value.constData(), 1);
        }
        forms::choosePlatform();
        const char* now = ::getenv("QT_QPA_PLATFORM");
        // An expected null means QT_QPA_PLATFORM must be absent afterwards; otherwise it must be
        // present and equal. For example, in "empty choice is none" the empty value must have been
        // replaced by "xcb".
        if (chosen.isNull() ? now != nullptr : (!now || chosen != now))
            return "QT_QPA_PLATFORM is " + std::string(now ? now : "not set") + ", not "
                + (chosen.isNull() ? std::string("left unset") : chosen.toStdString());
        return std::string();
    });
    EXPECT_CHILD_PASSED(end, "the platform chosen");
}

// Held back while the platform starts, then passed on in their order, each as it was written.
void ProcessTest::messagesWhileThePlatformStartsComeAfterIt()
{
    const ChildEnd end = inChild([] {
        // The handler is installed before the platform starts, so it is the one Qt's held messages
        // must finally reach.
        qInstallMessageHandler(recordMessage);
        platformStarting = true;
        // The callback writes two messages while platformStarting is true and clears it as its
        // last step. The expected records carry no prefix, so both messages must be passed on only
        // after the callback returns.
        forms::startPlatform([] {
            qWarning("the first of the toolkit");
            qCInfo(testCategory, "the second of the toolkit");
            platformStarting = false;
        });
        // The order, the kinds and the categories must all be kept: the unqualified qWarning shows
        // as "default", the qCInfo as "tarvelin.test".
        const std::vector<std::string> expected
            = { "the first of the toolkit [warning, default]", "the second of the toolkit [info, tarvelin.test]" };
        if (received == expected)
            return std::string();
        std::string found = "the messages written while the platform started reached the handler as:";
        for (const std::string& message : received)
            found += "\n  " + message;
        // An empty list means the messages held back during start-up never reached the handler.
        return found + (received.empty() ? " (none: they were lost)" : "");
    });
    EXPECT_CHILD_PASSED(end, "Qt's messages while the platform starts");
}

void ProcessTest::noDisplayIsOneLineAndExitCodeOne_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("DISPLAY not set") << QByteArray()
                                     << QByteArray("tarvelin: no display could be opened (DISPLAY is not set)\n");
    // A display number on which no X server is expected to listen, so the connection itself fails.
    QTest::newRow("no server there") << QByteArray(":4095")
                                     << QByteArray("tarvelin: no display could be opened (DISPLAY=:4095)\n");
}

// Qt's own X11 platform, failing as it does: its warnings and its fatal message give way to one line.
// The child's standard output goes with its standard error: nothing else may appear there.
void ProcessTest::noDisplayIsOneLineAndExitCodeOne()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, line);
    const ChildEnd end = inChild([&display] {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (display.isNull())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display.constData(), 1);
        // Creating the QApplication without a display has to end the process from inside
        // startPlatform. Reaching the next line means it started, and the child then exits with 0.
        forms::startPlatform(startQt);
        return std::string("the platform started");
    });
    // Only exit code 1 passes; a signal or a hang leaves exitCode at -1. The report is not
    // checked, since a successful start is already caught by its 0.
    QVERIFY2(!end.hung && end.exitCode == 1,
        qPrintable(QStringLiteral("without a display the child %1, not with exit code 1; it wrote: %2")
                       .arg(end.describe(), QString::fromLocal8Bit(end.standardError))));
    // The comparison is exact, and standard output is included, so any of Qt's warnings or its
    // fatal message left over makes it fail.
    QCOMPARE(end.standardError, line);
}

// Qt's X11 platform says so when the server has gone, then ends the process with exit code 1.
void ProcessTest::lostDisplayEndsQuietly()
{
    const ChildEnd end = inChild([] {
        // An empty start-up callback, so no QApplication or real display is involved; only the
        // message handling that startPlatform leaves in place is exercised.
        forms::startPlatform([] {});
        // Written with the text of Qt's message for a broken X11 connection, it must end the
        // process with exit code 0 and print nothing before the body can return.
        qWarning("The X11 connection broke: I/O error (code 1)");
        return std::string("the process went on after its display had gone");
    });
    // An empty report shows the return below was never reached: the process ended during the
    // warning itself.
    QVERIFY2(!end.hung && end.exitCode == 0 && end.report.isEmpty(),
        qPrintable(QStringLiteral("after the display went the child %1: %2")
                       .arg(end.describe(), QString::fromUtf8(end.report))));
    // Nothing may be written on either output when the display goes.
    QCOMPARE(end.standardError, QByteArray());
}

// No application object exists in the test process itself; QApplication is made only inside
// children through startQt.
QTEST_APPLESS_MAIN(ProcessTest)
#include "process_test.moc"
