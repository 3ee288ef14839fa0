/*
 * Builds the main window and handles its actions. The window is laid out from tables: a background
 * picture, a stack of labels (title strip, coloured stripes, a hidden warning, links), a 3 by 11
 * letter keyboard and the text view. Sections from content::sections() are bound by trigger name.
 * An enabled key whose name matches a trigger opens that section, which sets the title, loads the
 * file into the view and hides the view when the first line is not the section's marker. Clicking
 * the title strip toggles the view between two placements. Closing resets the window and shows the
 * credits window modally.
 */
#include "Main.h"

#include "About.h"
#include "content/cp1251.h"
#include "content/sections.h"
#include "forms/application.h"
#include "layout.h"

#include <QApplication>
#include <QIcon>

#include <map>
#include <string>

TMainbox* Mainbox = nullptr;

namespace {

using namespace layout;

// Shown in the status stripe at start, on close, and whenever the pointer is over a control
// without a text of its own.
constexpr char8_t kDefaultStatus[] = u8"С д е л а н о   в   Р о с с и и";

const Font kTitleFont{"Impact", 37, Bold, kYellow};
const Font kStripeFont{"Arial", 16, BoldItalic, kYellow};
const Font kLinkFont{"Arial", 16, BoldItalic, kYellow};
const Font kKeyFont{"Arial", 21, Bold, Qt::black};
const Font kMemoFont{"Arial", 16, Bold, Qt::black};

constexpr int kStretch = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight;
// The stripes in the table sit at y 410, 430 and 450, so each 20-pixel stripe meets the next one.
const forms::Constraints kStripeSize = forms::Constraints::fixed(561, 20);

// The surface, bottom to top.
const LabelLayout kLabels[] = {
    {"Label1", {8, 8, 577, 49}, Transparent, kTitleFont, u8"", kStretch, {}, "Label1Click", "Label1MouseMove"},
    {"Label2", {16, 450, 561, 20}, QColor(Qt::red), kStripeFont, u8"", kStretch, kStripeSize},
    {"Label3", {16, 430, 561, 20}, QColor(Qt::blue), kStripeFont, kDefaultStatus, kStretch, kStripeSize, {}, {},
     StatusLine},
    {"Label4", {16, 410, 561, 20}, QColor(Qt::white), kStripeFont, u8"", kStretch, kStripeSize},
    {"Label5", {196, 192, 201, 38}, Transparent, {"Arial", 32, Bold, kYellow}, u8"Внимание!"},
    {"Label6", {144, 240, 305, 153}, Transparent, {"Arial", 21, Bold, kYellow},
     u8"Текст не может быть отображен. Возможно, поврежден текстовый архив или ваша система имеет "
     u8"нестандартные настройки. Перезапустите словарь!",
     forms::kAnchorsLeftTop, {}, {}, {}, WordWrap},
    {"Label7", {464, 62, 113, 24}, Transparent, kLinkFont, u8"Латинские", kStretch, {}, "Label7Click",
     "Label7MouseMove", Link},
    {"Label8", {464, 86, 113, 24}, Transparent, kLinkFont, u8"Смайлики", kStretch, {}, "Label8Click",
     "Label8MouseMove", Link},
    {"Label9", {464, 110, 113, 24}, Transparent, kLinkFont, u8"Анекдоты", kStretch, {}, "Label9Click",
     "Label9MouseMove", Link},
    {"Label10", {464, 134, 113, 24}, Transparent, kLinkFont, u8"О программе", kStretch, {}, "Label10Click",
     "Label10MouseMove", Link},
    {"Label11", {464, 158, 113, 20}, Transparent, kLinkFont, u8"Выход", kStretch, {}, "Label11Click",
     "Label11MouseMove", Link},
};

// Letter is the button's caption. Name is both the object name and the prefix of its handler
// names.
struct Key {
    const char8_t* letter;
    const char* name;
    bool enabled = true;
};
// Marks the letters that have no section: their buttons are disabled and bind only a hover
// handler.
constexpr bool kNoSection = false;

// Row by row, left to right: the reading order is also the tab order.
const Key kKeyboard[3][11] = {
    {{u8"А", "Button16"}, {u8"Б", "Button31"}, {u8"В", "Button15"}, {u8"Г", "Button7"},
     {u8"Д", "Button21"}, {u8"Е", "Button5"}, {u8"Ё", "Button33", kNoSection}, {u8"Ж", "Button22"},
     {u8"З", "Button10"}, {u8"И", "Button28"}, {u8"Й", "Button1", kNoSection}},
    {{u8"К", "Button4"}, {u8"Л", "Button20"}, {u8"М", "Button27"}, {u8"Н", "Button6"},
     {u8"О", "Button19"}, {u8"П", "Button17"}, {u8"Р", "Button18"}, {u8"С", "Button26"},
     {u8"Т", "Button29"}, {u8"У", "Button3"}, {u8"Ф", "Button13"}},
    {{u8"Х", "Button11"}, {u8"Ц", "Button2"}, {u8"Ч", "Button25"}, {u8"Ш", "Button8"},
     {u8"Щ", "Button9", kNoSection}, {u8"Ь", "Button30", kNoSection}, {u8"Ы", "Button14", kNoSection},
     {u8"Ъ", "Button12", kNoSection}, {u8"Э", "Button23"}, {u8"Ю", "Button32"}, {u8"Я", "Button24"}},
};
// The button at row r and column c sits at origin + 40·(c, r) and is 33 square, leaving a 7-pixel
// gap. The last key, row 2 column 10, spans x 416 to 449, clear of the links at 464.
constexpr int kKeyPitch = 40;
constexpr int kKeySize = 33;
const QPoint kKeyboardOrigin{16, 64};

// The normal view spans y 192 to 393 and the tall one 64 to 471, covering the keyboard.
// kMemoNormal must agree with kMemoNormalTop and kMemoNormalHeight.
const QRect kMemoNormal{16, 192, 561, 201};
constexpr int kMemoNormalTop = 192;
constexpr int kMemoNormalHeight = 201;
constexpr int kMemoTallTop = 64;
constexpr int kMemoTallHeight = 407;

// What each control writes into the status stripe when the pointer moves over it.
struct Hover {
    const char* control;
    const char8_t* text;
};
// Besides the picture and the view, the entries with the default text are exactly the six disabled
// keys, which need a MouseMove handler because their buttons bind one.
const Hover kHoverTexts[] = {
    {"Image1", kDefaultStatus},
    {"Memo1", kDefaultStatus},
    {"Button33", kDefaultStatus},
    {"Button1", kDefaultStatus},
    {"Button9", kDefaultStatus},
    {"Button30", kDefaultStatus},
    {"Button14", kDefaultStatus},
    {"Button12", kDefaultStatus},
    {"Label1", u8"С в е р н у т ь  /  Р а з в е р н у т ь"},
    {"Label7", u8"Б у к в ы   л а т и н с к о г о   а л ф а в и т а"},
    {"Label8", u8"С м а й л и к и"},
    {"Label9", u8"А н е к д о т ы   п р о   п р о г р а м м и с т а"},
    {"Label10", u8"О   п р о г р а м м е"},
    {"Label11", u8"З а к р ы т ь   с л о в а р ь"},
};
// The text view's name for a screen reader until a section is open.
constexpr char8_t kMemoName[] = u8"Словарь";

QString fromCp1251(std::string_view bytes)
{
    const std::u16string text = content::decodeCp1251(bytes);
    return QString::fromStdU16String(text);
}

}  // namespace

void TMainbox::BuildFromLayout()
{
    std::map<std::string, forms::Handler> handlers;
    for (const content::Section& row : content::sections())
        handlers[std::string(row.trigger) + "Click"] = [this, &row] { OpenSection(row); };
    // Set after the section loop, so these entries replace any section handler of the same name.
    handlers["Label1Click"] = [this] { Label1Click(); };
    handlers["Label11Click"] = [this] { Label11Click(); };
    for (const Hover& hover : kHoverTexts)
        handlers[std::string(hover.control) + "MouseMove"] = [this, text = utf8(hover.text)] { Label3->SetCaption(text); };
    const Binder bind(handlers);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setClientSize(592, 485);
    setFont(fontOf({"MS Sans Serif", 11, Regular, Qt::black}));
    SetCaption(fromCp1251(content::baseCaption()));
    setCentredOnScreen(true);
    // The main window's icon is the program's: the task bar and the error box show it too.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/tarvelin.ico")));
    OnClose = [this](forms::CloseAction& action) { FormClose(action); };

    Image1 = &surface().add<forms::Picture>("Image1", rect());
    Image1->SetPicture(QStringLiteral(":/background.jpg"), false);
    Image1->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight | forms::AnchorBottom;
    Image1->OnMouseMove = bind("Image1MouseMove");
    addControl(*Image1);

    for (const LabelLayout& row : kLabels)
        addControl(addLabel(surface(), row, bind));
    Label1 = static_cast<forms::Label*>(FindControl("Label1"));
    Label2 = static_cast<forms::Label*>(FindControl("Label2"));
    Label3 = static_cast<forms::Label*>(FindControl("Label3"));
    // A control with a text of its own in the status stripe tells it to a screen reader too.
    for (const Hover& hover : kHoverTexts) {
        // Compares the contents, not the pointers. Every control with its own text is a label from
        // kLabels, which the cast relies on.
        if (std::u8string_view(hover.text) != kDefaultStatus)
            static_cast<forms::GraphicControl*>(FindControl(hover.control))->hint = utf8(hover.text);
    }

    // Chains the tab order through the keys in reading order; the view is linked after the last
    // key.
    QWidget* previous = nullptr;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 11; ++column) {
            const Key& key = kKeyboard[row][column];
            auto* button = new forms::PushButton(key.name, this);
            button->setObjectName(QString::fromLatin1(key.name));
            button->setText(utf8(key.letter));
            button->setFont(fontOf(kKeyFont));
            button->SetFontColor(kKeyFont.color);
            button->constraints = forms::Constraints::fixed(kKeySize, kKeySize);
            button->SetBoundsRect({kKeyboardOrigin + QPoint(column, row) * kKeyPitch, QSize(kKeySize, kKeySize)});
            button->SetEnabled(key.enabled);
            if (key.enabled) {
                button->OnClick = bind(std::string(key.name) + "Click");
            } else {
                button->OnMouseMove = bind(std::string(key.name) + "MouseMove");
                button->setMouseTracking(true);
            }
            if (previous)
                setTabOrder(previous, button);
            previous = button;
            addControl(*button);
        }
    }

    Memo1 = new forms::Memo("Memo1", this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(fontOf(kMemoFont));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    Memo1->setPalette(palette);
    // Width held at 561 and height kept between the two placements that Label1Click switches
    // between.
    Memo1->constraints = {561, kMemoNormalHeight, 561, kMemoTallHeight};
    Memo1->anchors = kStretch;
    Memo1->SetBoundsRect(kMemoNormal);
    // Shown until a section is loaded.
    Memo1->setPlainText(QString(29, u' ') + QStringLiteral("Powered by Krodek - www.example.org"));
    Memo1->OnMouseMove = bind("Memo1MouseMove");
    Memo1->setAccessibleName(utf8(kMemoName));
    setTabOrder(previous, Memo1);
    addControl(*Memo1);

    setActiveControl(Memo1);
    setVisibleAtCreation(true);
}

// The title first, so that it names the section even when the file fails to load.
void TMainbox::OpenSection(const content::Section& row)
{
    SetCaption(fromCp1251(content::windowTitle(row)));
    // An empty suffix falls back to the base caption, as the window title does.
    Memo1->setAccessibleName(fromCp1251(row.titleSuffix.empty() ? content::baseCaption() : row.titleSuffix));
    Memo1->Lines.LoadFromFile(std::string(row.fileName));
    // A failed encoding also compares unequal, so it hides the view too. Label5 and Label6 lie
    // inside the normal view's rectangle, so hiding the view uncovers the warning.
    if (content::encodeCp1251(Memo1->Lines[0].toStdU16String()) != row.markerLine)
        Memo1->SetVisible(false);
}

// The placement is read from the height: there is no flag of its own.
void TMainbox::Label1Click()
{
    // Any height other than the tall one counts as normal, so the first click always makes the
    // view tall.
    if (Memo1->Height() == kMemoTallHeight) {
        Memo1->SetTop(kMemoNormalTop);
        Memo1->SetHeight(kMemoNormalHeight);
    } else {
        Memo1->SetTop(kMemoTallTop);
        Memo1->SetHeight(kMemoTallHeight);
    }
}

void TMainbox::Label11Click()
{
    Close();
}

void TMainbox::FormClose(forms::CloseAction&)
{
    Image1->SetVisible(false);
    Label2->SetVisible(false);
    SetCaption(fromCp1251(content::baseCaption()));
    Label3->SetCaption(utf8(kDefaultStatus));
    // A hidden view means the last section's marker did not match, and the strip and stripe then
    // show other texts.
    if (!Memo1->Visible()) {
        Label1->SetCaption(QStringLiteral("Who we are? What do we want? "));
        Label3->SetCaption(QStringLiteral("Finding the truth will be hard. Surviving it will be impossible..."));
    }
    // Requires the credits window to exist already; StartUp creates it right after this window.
    Aboutbox->ShowModal();
}
