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

#include <string>

forms::Application* Application = nullptr;

namespace forms {

namespace {

const QEvent::Type kQuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt keeps a reference to its argument count for the whole run.
int qtArgumentCount = 1;
std::string qtProgramName = kProgramName;
char* qtArguments[] = {qtProgramName.data(), nullptr};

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
    PrepareProcess();
    ::Application = this;
    choosePlatform();
    startPlatform([this] { qt_ = std::make_unique<QApplication>(qtArgumentCount, qtArguments); });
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
    stopWatchingMessages();
    // The run is over: a signal that came after its end has been answered by it.
    forms::takeTerminationSignal();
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
    if (terminationSignalChannel() < 0)
        return;
    signalNotifier_ = new QSocketNotifier(terminationSignalChannel(), QSocketNotifier::Read);
    QObject::connect(signalNotifier_, &QSocketNotifier::activated, this, [this] { takeTerminationSignal(); });
}

bool Application::takeTerminationSignal()
{
    if (forms::takeTerminationSignal())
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
