#include "widgets.h"

#include "content/archive_file.h"
#include "content/cp1251.h"
#include "error.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace forms {

PushButton::PushButton(std::string name, QWidget* parent) : Windowed(std::move(name), parent)
{
    // Enter presses the focused button, as Space does.
    setAutoDefault(true);
    // A screen reader can press a button of a window that a modal window blocks: that press is
    // lost, as a click would be.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!blockedByModalWindow(*this))
            runHandler(OnClick);
    });
}

void PushButton::SetEnabled(bool enabled)
{
    if (!enabled && !testAttribute(Qt::WA_Disabled))
        enabledFocusPolicy_ = focusPolicy();
    setFocusPolicy(enabled ? enabledFocusPolicy_ : Qt::NoFocus);
    setEnabled(enabled);
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void PushButton::SetFontColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::ButtonText, color);
    colours.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    setPalette(colours);
}

void PushButton::mouseMoveEvent(QMouseEvent* event)
{
    runHandler(OnMouseMove);
    QPushButton::mouseMoveEvent(event);
}

namespace {

// The view keeps a line end as a paragraph separator, so that its raw text can be compared
// with a loaded text character for character.
QString toDisplayText(std::string_view text)
{
    QString display(qsizetype(text.size()), Qt::Uninitialized);
    QChar* out = display.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            *out++ = QChar::ParagraphSeparator;
            ++i;
        } else {
            *out++ = QChar(content::decodeCp1251(static_cast<unsigned char>(text[i])));
        }
    }
    display.truncate(out - display.constData());
    return display;
}

}  // namespace

void MemoLines::LoadFromFile(const std::string& fileName)
{
    std::string text;
    try {
        text = content::loadTextFile(fileName, Memo::kCapacity);
    } catch (const content::ArchiveError& error) {
        throw Error(error.what());
    }
    memo_.SetText(text);
}

QString MemoLines::operator[](int index) const
{
    const QTextBlock block = memo_.document()->findBlockByNumber(index);
    return block.isValid() ? block.text() : QString();
}

Memo::Memo(std::string name, QWidget* parent) : Windowed(std::move(name), parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // The pointer anywhere over the view, its frame and scroll bar included, is over the view.
    setMouseTracking(true);
    installEventFilter(this);
    for (QWidget* part : findChildren<QWidget*>()) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

void Memo::SetText(std::string_view text)
{
    const QString display = toDisplayText(text);
    QTextDocument* shown = document();
    if (shown->characterCount() - 1 == display.size() && shown->toRawText() == display)
        return;
    // One repaint when the new text is in place.
    setUpdatesEnabled(false);
    setPlainText(display);
    setUpdatesEnabled(true);
}

bool Memo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        runHandler(OnMouseMove);
    return Windowed::eventFilter(watched, event);
}

Panel::Panel(std::string name, QWidget* parent) : Windowed(std::move(name), parent)
{
    setMouseTracking(true);
}

void Panel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    layer_.paint(painter, event->rect());
}

}  // namespace forms
