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

bool prefersXWayland(const Environment& environment)
{
    if (!environment("QT_QPA_PLATFORM").isEmpty() || environment("DISPLAY").isEmpty())
        return false;
    return !environment("WAYLAND_DISPLAY").isEmpty() || environment("XDG_SESSION_TYPE") == "wayland";
}

Application::Application()
{
    ::Application = this;
    if (prefersXWayland(qgetenv))
        qputenv("QT_QPA_PLATFORM", "xcb");
    qt_ = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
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
    for (int& end : terminationPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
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
