/*
 * Builds the borderless credits window and places it for modal showing. The layout is fixed: a
 * picture fills the client area, with a bottom label, a close button and a raised panel holding a
 * wrapped caption on top. Handlers are kept in a map keyed by name and looked up through a Binder,
 * so layout rows and controls refer to them only by strings such as "Label1MouseMove". Moving the
 * pointer over the picture, the panel caption or the button rewrites the bottom label. The button
 * closes the window.
 */
#include "About.h"

#include "forms/application.h"
#include "layout.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <map>

// The one credits window; null until StartUp hands it to CreateForm.
TAboutbox* Aboutbox = nullptr;

namespace {

using namespace layout;

// The client size given to setClientSize, and also the size that placeForModalShowing centres and
// clamps, so both uses change together.
constexpr int kWidth = 594;
constexpr int kHeight = 468;

const Font kControlFont{"Arial", 16, Bold, Qt::black};

const LabelLayout kBottomLine{"Label2",
                              {50, 356, 514, 45},
                              Transparent,
                              {"Arial", 32, Bold, kYellow},
                              u8"Кварсет v2.0",
                              forms::AnchorLeft | forms::AnchorRight | forms::AnchorBottom};

// The fill is left empty here because the panel's button colour is known only once Panel1 exists.
// The size fits the panel with a 4-pixel margin on each side: 4 + 89 + 4 = 97 and 4 + 57 + 4 = 65.
const LabelLayout kPanelCaption{"Label1",
                                {4, 4, 89, 57},
                                QColor(),  // the panel's button face, set when it is built
                                kControlFont,
                                u8"Супер прога от Кродека!",
                                forms::kAnchorsLeftTop,
                                forms::Constraints::fixed(89, 57),
                                nullptr,
                                "Label1MouseMove",
                                WordWrap};

}  // namespace

void TAboutbox::BuildFromLayout()
{
    // The lambdas read Label2 when they run, not when they are made, so they may be bound before
    // Label2 is assigned below.
    const std::map<std::string, forms::Handler> handlers = {
        {"Image1MouseMove", [this] { Label2->SetCaption(utf8(u8"Кварсет v2.0")); }},
        {"Label1MouseMove", [this] { Label2->SetCaption(utf8(u8"Пишите на krodek@example.org")); }},
        {"Button1MouseMove", [this] { Label2->SetCaption(utf8(u8"Заходите на www.example.org")); }},
        {"Button1Click", [this] { Button1Click(); }},
    };
    const Binder bind(handlers);

    // No title bar, border or task-bar entry of its own.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setClientSize(kWidth, kHeight);
    setFont(fontOf({"MS Sans Serif", 11, Regular, Qt::black}));
    SetCaption(utf8(u8"Кварсет - О программе..."));

    // Taken after setClientSize, so rect() is the full 594 by 468 client area; anchored on all
    // four sides so it follows any resize.
    Image1 = &surface().add<forms::Picture>("Image1", rect());
    Image1->SetPicture(QStringLiteral(":/about.jpg"), true);
    Image1->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight | forms::AnchorBottom;
    Image1->OnMouseMove = bind("Image1MouseMove");
    Label2 = &addLabel(surface(), kBottomLine, bind);

    // Anchored top and right at x = 481, so 481 + 97 = 578 leaves a 16-pixel margin to 594,
    // mirroring the panel's 16 on the left.
    Button1 = new forms::PushButton("Button1", this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(utf8(u8"Закрыть"));
    Button1->setFont(fontOf(kControlFont));
    Button1->constraints = forms::Constraints::fixed(97, 65);
    Button1->anchors = forms::AnchorTop | forms::AnchorRight;
    Button1->SetBoundsRect({481, 16, 97, 65});
    Button1->setFocusPolicy(Qt::StrongFocus);
    Button1->OnClick = bind("Button1Click");
    Button1->OnMouseMove = bind("Button1MouseMove");
    // Without mouse tracking, Qt sends move events only while a button is held, and the hover text
    // would not change.
    Button1->setMouseTracking(true);

    Panel1 = new forms::Panel("Panel1", this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Button);
    Panel1->constraints = forms::Constraints::fixed(97, 65);
    Panel1->SetBoundsRect({16, 16, 97, 65});
    Panel1->setFocusPolicy(Qt::NoFocus);
    // A copy, so that filling in the colour leaves the shared constant untouched.
    LabelLayout caption = kPanelCaption;
    caption.fill = Panel1->palette().color(QPalette::Button);
    Label1 = &addLabel(Panel1->surface(), caption, bind);

    // Label1 is not listed: it sits on the panel's own surface and is not a control of the form.
    for (forms::Control* control : {static_cast<forms::Control*>(Image1), static_cast<forms::Control*>(Label2),
                                    static_cast<forms::Control*>(Button1), static_cast<forms::Control*>(Panel1)})
        addControl(*control);
    setActiveControl(Panel1);
    // Stays hidden at start; FormClose in the main window shows it modally.
    setVisibleAtCreation(false);
}

void TAboutbox::Button1Click()
{
    Close();
}

// Centred on the main window's outer rectangle, never past the screen's top or left edge; then
// moved just enough to lie on the screen's free area, so that its close button can be reached
// even when the main window lies partly off the screen.
void TAboutbox::placeForModalShowing()
{
    const forms::Form* main = ::Application->MainForm();
    const QRect outer = main->frameGeometry();
    // Example: a main frame at (100, 50), 800 by 600, gives left = 100 + (800 − 594) / 2 = 203 and
    // top = 50 + (600 − 468) / 2 = 116.
    int left = std::max(0, outer.left() + (outer.width() - kWidth) / 2);
    int top = std::max(0, outer.top() + (outer.height() - kHeight) / 2);
    const QRect area = main->screen()->availableGeometry();
    // QRect::right() is left + width − 1, hence the + 1. On a 1920-wide area at x 0 the limit is
    // 1920 − 594 = 1326, so 203 stays. The max with area.left() is applied last, so on a screen
    // narrower than the window the left edge wins.
    left = std::max(std::min(left, area.right() + 1 - kWidth), area.left());
    top = std::max(std::min(top, area.bottom() + 1 - kHeight), area.top());
    move(left, top);
    // Forces a native window, without which windowHandle() returns null and the transient parent
    // could not be set.
    winId();
    if (QWindow* window = windowHandle())
        window->setTransientParent(main->windowHandle());
}
