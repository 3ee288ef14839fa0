// The main window driven with real input: opening sections, the broken state, the error box,
// pointer routing, keyboard, and the end of the run.
#include "program.h"

#include "content/cp1251.h"

#include <QAccessible>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

// The main window's caption with nothing open; each section adds its " - …" suffix.
QString title(const char* suffix)
{
    return QStringLiteral("Tarvelin aka кварсет v2.0") + QString::fromUtf8(suffix);
}

// The first line a section's file must hold, as Unicode, for comparing with the text view's first
// line.
QString markerOf(int code)
{
    return QString::fromStdU16String(content::decodeCp1251(content::sectionOfCode(code)->markerLine));
}

// A copy of a line with one byte changed in place: same length, one difference.
QByteArray withByte(QByteArray line, int index, char byte)
{
    // The line is taken by value, so the caller's array is not touched. The index must lie inside
    // the line.
    line[index] = byte;
    return line;
}

// A pixel counts as yellow when red and green are both above 220 and blue is below 60. The loops
// include the rectangle's bottom and right edges. An empty area returns false.
bool showsYellow(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 220 && pixel.green() > 220 && pixel.blue() < 60)
                return true;
        }
    }
    return false;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsLaidOut();
    void everyTriggerOpensItsSection_data();
    void everyTriggerOpensItsSection();
    void firstLineCheck_data();
    void firstLineCheck();
    void brokenStateLastsAndUncoversTheWarning();
    void missingFileShowsTheErrorBox();
    void textOverCapacityShowsTheErrorBox();
    void sameTextKeepsScrollAndSelection();
    void disabledKeysOpenNothingAndLetThePointerThrough();
    void tabOrderSkipsDisabledKeys();
    void hiddenTextViewLeavesTheFocusWithTheWindow();
    void textViewFrameIsSunken();
    void looksTheSameOnADarkDesktop();
    void toolkitTextsInRussian();
    void errorBoxText_data();
    void errorBoxText();
    void terminationSignalEndsTheRun_data();
    void terminationSignalEndsTheRun();
    void processExitsWithZeroOnSigterm();
    void fileBeingRewrittenNeverBreaksTheWindow();
    void withoutAScreenReaderNoControlIsDescribed();
};

// After start-up the window is 592 × 485 and cannot be resized or maximised. The text view has the
// focus, and the About window is hidden.
void MainWindowTest::startsAsLaidOut()
{
    Program program;
    QCOMPARE(Mainbox->size(), QSize(592, 485));
    QCOMPARE(Mainbox->minimumSize(), Mainbox->maximumSize());
    QVERIFY(!(Mainbox->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Mainbox->Caption(), title(""));
    QCOMPARE(Application->MainForm(), Mainbox);
    QVERIFY(!Aboutbox->isVisible());
    QCOMPARE(QApplication::focusWidget(), Mainbox->Memo1);
    // The text view's first line is indented by 29 spaces.
    QCOMPARE(Mainbox->Memo1->Lines[0], QString(29, u' ') + QStringLiteral("Powered by Krodek - www.example.org"));
    QCOMPARE(Mainbox->Memo1->geometry(), QRect(16, 192, 561, 201));
    QCOMPARE(Mainbox->Label3->Caption(), QStringLiteral("С д е л а н о   в   Р о с с и и"));
    // 31 characters: single spaces between the 7, 1 and 6 letters of the three words give 13 + 1 +
    // 11, and three spaces between words add 6.
    QCOMPARE(Mainbox->Label3->Caption().size(), 31);
    QCOMPARE(key("Button24")->geometry(), QRect(416, 144, 33, 33));
    QCOMPARE(key("Button9")->text(), QStringLiteral("Щ"));
    // A left edge of 216 puts this key among the Щ group, away from the place the alphabet would
    // give it.
    QCOMPARE(key("Button30")->geometry().left(), 216);  // Щ, Ь, Ы, Ъ: not the alphabet's order

    // The picture covers the client area: no black anywhere, and the warning is hidden.
    const QImage shown = Mainbox->grab().toImage();
    // One point near the bottom-left corner and one near the top-right corner of the 592 × 485
    // window.
    QVERIFY(shown.pixelColor(5, 480) != QColor(Qt::black));
    QVERIFY(shown.pixelColor(590, 5) != QColor(Qt::black));
    // This strip lies inside the text view's rectangle, where the warning would show through if it
    // were uncovered.
    QVERIFY(!showsYellow(shown, {144, 192, 305, 201}));
}

// Written out here rather than taken from the section table, so that a mistake in the table
// (two triggers swapped, a wrong title or file) shows.
void MainWindowTest::everyTriggerOpensItsSection_data()
{
    // An empty caption marks a link row; the link column then names the label to click.
    QTest::addColumn<QString>("letter");  // the key's caption; empty for a link
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("suffix");  // for a link; a key's is made from its caption
    // The letters take the codes 1 to 27 in the alphabet's order; six letters have no section.
    const QString alphabet = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    const QString withoutSection = QStringLiteral("ЁЙЩЪЫЬ");
    // The code is incremented before each letter that has a section, so А gets 1. Skipping six of
    // the 33 letters leaves Я with 27.
    int code = 0;
    for (const QChar letter : alphabet) {
        if (withoutSection.contains(letter))
            continue;
        QTest::addRow("key %s", QString(letter).toUtf8().constData())
            << QString(letter) << QByteArray() << ++code << QString();
    }
    // Links have no letter. Latin words take code 28, smileys 0, jokes 30, and About 29. The About
    // link leaves the caption without a suffix.
    QTest::newRow("link Латинские") << QString() << QByteArray("Label7") << 28
                                    << QStringLiteral(" - Буквы латинского алфавита");
    QTest::newRow("link Смайлики") << QString() << QByteArray("Label8") << 0 << QStringLiteral(" - Смайлики");
    QTest::newRow("link Анекдоты") << QString() << QByteArray("Label9") << 30
                                   << QStringLiteral(" - Анекдоты про программиста");
    QTest::newRow("link О программе") << QString() << QByteArray("Label10") << 29 << QString();
}

void MainWindowTest::everyTriggerOpensItsSection()
{
    QFETCH(QString, letter);
    QFETCH(QByteArray, link);
    QFETCH(int, code);
    QFETCH(QString, suffix);
    Program program;
    if (letter.isEmpty()) {
        clickOn(link.constData());
    } else {
        const QList<QPushButton*> keys = Mainbox->findChildren<QPushButton*>();
        // The key is looked up by its caption among every push button of the main window. It must
        // exist and be enabled before it is clicked.
        const auto found = std::find_if(keys.begin(), keys.end(),
                                        [&letter](QPushButton* key) { return key->text() == letter; });
        QVERIFY(found != keys.end());
        QVERIFY((*found)->isEnabled());
        QTest::mouseClick(*found, Qt::LeftButton);
        // A key's suffix is built from the caption of the key found, for example ` - Буква "А"`.
        suffix = QStringLiteral(" - Буква \"") + (*found)->text() + u'"';
    }
    QCOMPARE(Mainbox->Caption(), title("") + suffix);

    // The file named by the code in five binary digits is the one shown, and it passed the check.
    QFile file(QString::number(code, 2).rightJustified(5, u'0') + QStringLiteral(".Z"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray firstLine = file.readLine();
    // A CR LF ending is removed so that the raw line can be compared with the text view's first
    // line.
    firstLine.chop(firstLine.endsWith("\r\n") ? 2 : 0);
    QCOMPARE(Mainbox->Memo1->Lines[0], QString::fromStdU16String(content::decodeCp1251(firstLine.toStdString())));
    QVERIFY(Mainbox->Memo1->Visible());
    // More than eight blocks shows that the whole file was loaded, not only the line that was
    // checked.
    QVERIFY(Mainbox->Memo1->document()->blockCount() > 8);
}

// Each row gives the bytes written to the smileys file and whether the text view should stay
// visible after it is opened.
void MainWindowTest::firstLineCheck_data()
{
    // "Стандаpтные:" in Windows-1251, with the Latin p (0x70) as its seventh letter.
    const QByteArray marker("\xD1\xF2\xE0\xED\xE4\xE0\x70\xF2\xED\xFB\xE5:");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("matches");
    // CR LF, LF, CR, the end of the file and a NUL each end the first line, so the marker alone
    // must match.
    QTest::newRow("CR LF") << marker + "\r\n:-)" << true;
    QTest::newRow("LF") << marker + "\n:-)\n" << true;
    QTest::newRow("CR") << marker + "\r:-)\r" << true;
    QTest::newRow("no line end") << marker << true;
    QTest::newRow("NUL after the marker") << marker + QByteArray("\0garbage", 8) << true;
    // From here on, every row must fail: an extra space, a leading byte-order mark, the same word
    // in UTF-8, or one byte of the marker replaced at index 0, 6 or 11.
    QTest::newRow("trailing space") << marker + " \r\n" << false;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + marker << false;
    QTest::newRow("UTF-8") << QStringLiteral("Стандаpтные:").toUtf8() << false;
    QTest::newRow("lower-case first letter") << withByte(marker, 0, '\xF1') << false;
    QTest::newRow("Cyrillic er for Latin p") << withByte(marker, 6, '\xF0') << false;
    QTest::newRow("full stop for the colon") << withByte(marker, 11, '.') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void MainWindowTest::firstLineCheck()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, matches);
    Program program;
    // The file is rewritten before the click, so the check sees these bytes.
    Program::writeSection("00000.Z", file);
    clickOn("Label8");
    QCOMPARE(Mainbox->Caption(), title(" - Смайлики"));
    // The caption changes in every row. Only a failed check hides the text view.
    QCOMPARE(Mainbox->Memo1->Visible(), matches);
}

// A bad first line in А's file hides the text view, and the yellow warning appears in its place.
void MainWindowTest::brokenStateLastsAndUncoversTheWarning()
{
    Program program;
    Program::writeSection("00001.Z", "Bad first line\r\n");
    // Grabbed before the click, to prove that the warning is hidden until the check fails.
    const QImage before = Mainbox->grab().toImage();
    clickOn("Button16");
    QVERIFY(!Mainbox->Memo1->Visible());
    const QImage broken = Mainbox->grab().toImage();
    QVERIFY(!showsYellow(before, {144, 192, 305, 201}));
    QVERIFY(showsYellow(broken, {196, 192, 201, 38}));    // "Внимание!"
    QVERIFY(showsYellow(broken, {144, 240, 305, 153}));   // the request to restart

    // Б's section is still opened, as the caption shows, but the text view stays hidden for the
    // rest of the run.
    clickOn("Button31");  // a sound file does not bring the text view back
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"Б\""));
    QVERIFY(!Mainbox->Memo1->Visible());

    // With К's file removed, the error box comes up while the broken state holds, and answering it
    // does not bring the text view back.
    QFile::remove(QStringLiteral("01010.Z"));
    ErrorBox box;
    answerNextErrorBox(box);
    clickOn("Button4");
    QVERIFY(box.seen);
    QVERIFY(!Mainbox->Memo1->Visible());
}

// A missing file brings up a box with one button and the Critical icon. The caption still moves to
// К, the text of Б stays, and later sections open as usual.
void MainWindowTest::missingFileShowsTheErrorBox()
{
    Program program;
    clickOn("Button31");
    const QString shown = Mainbox->Memo1->toPlainText();
    // 01010.Z is code 10, К's file; Button4 is К's key.
    QFile::remove(QStringLiteral("01010.Z"));
    ErrorBox box;
    answerNextErrorBox(box);
    clickOn("Button4");
    QVERIFY(box.seen);
    QCOMPARE(box.caption, QStringLiteral("Тавремин"));
    QCOMPARE(box.text, QStringLiteral("Cannot open file 01010.Z."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"К\""));
    QCOMPARE(Mainbox->Memo1->toPlainText(), shown);
    QVERIFY(Mainbox->Memo1->Visible());

    clickOn("Button16");  // the run goes on
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"А\""));
    QCOMPARE(Mainbox->Memo1->Lines[0], markerOf(1));
}

// resize() fills the file with zero bytes up to one byte past the text view's capacity.
void MainWindowTest::textOverCapacityShowsTheErrorBox()
{
    Program program;
    QFile file(QStringLiteral("00001.Z"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(qint64(forms::Memo::kCapacity) + 1));
    file.close();
    ErrorBox box;
    answerNextErrorBox(box);
    clickOn("Button16");
    QCOMPARE(box.text, QStringLiteral("Text exceeds memo capacity."));
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"А\""));
    // The caption is updated and the text view stays visible even though the text was refused.
    QVERIFY(Mainbox->Memo1->Visible());
}

// Reopening the same text must keep the scroll position and the selection. A changed file must
// still be read again.
void MainWindowTest::sameTextKeepsScrollAndSelection()
{
    Program program;
    // The file starts with the marker, so it passes the first-line check, and 300 more lines make
    // it long enough to scroll.
    QByteArray longText = QByteArray::fromStdString(std::string(content::sectionOfCode(1)->markerLine));
    for (int line = 0; line < 300; ++line)
        longText += "\r\nline " + QByteArray::number(line);
    Program::writeSection("00001.Z", longText);
    clickOn("Button16");
    QPlainTextEdit* memo = Mainbox->Memo1;
    QTextCursor selection = memo->textCursor();
    // The selection runs from offset 500 to 520 inside the long text.
    selection.setPosition(500);
    selection.setPosition(520, QTextCursor::KeepAnchor);
    memo->setTextCursor(selection);
    memo->verticalScrollBar()->setValue(120);

    clickOn("Button16");
    QCOMPARE(memo->verticalScrollBar()->value(), 120);
    QCOMPARE(memo->textCursor().selectionStart(), 500);
    QCOMPARE(memo->textCursor().selectionEnd(), 520);

    // A single extra line must show up, so each click reads the file again.
    Program::writeSection("00001.Z", longText + "\r\nmore");  // nothing is cached
    clickOn("Button16");
    QVERIFY(memo->toPlainText().endsWith(QStringLiteral("more")));
}

// Six keys, as many as the letters without a section. Hovering over the smileys link changes the
// panel caption, and moving onto a disabled key must restore the default caption. A click there
// must open nothing.
void MainWindowTest::disabledKeysOpenNothingAndLetThePointerThrough()
{
    Program program;
    for (const char* name : {"Button33", "Button1", "Button9", "Button30", "Button14", "Button12"}) {
        QVERIFY(!key(name)->isEnabled());
        QTest::mouseMove(Mainbox, centreOf("Label8"));
        QCOMPARE(Mainbox->Label3->Caption(), QStringLiteral("С м а й л и к и"));
        QTest::mouseMove(Mainbox, key(name)->geometry().center());
        QCOMPARE(Mainbox->Label3->Caption(), QStringLiteral("С д е л а н о   в   Р о с с и и"));
        QTest::mouseClick(Mainbox, Qt::LeftButton, {}, key(name)->geometry().center());
        QCOMPARE(Mainbox->Caption(), title(""));
    }
}

void MainWindowTest::tabOrderSkipsDisabledKeys()
{
    Program program;
    QStringList visited;
    QTest::keyClick(Mainbox, Qt::Key_Tab);  // from the text view to "А"
    // 29 steps visit the 27 enabled keys and the text view, then wrap back to the first key. No
    // disabled key and no link takes the focus.
    for (int step = 0; step < 29; ++step) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList expected = {
        "Button16", "Button31", "Button15", "Button7",  "Button21", "Button5",  "Button22", "Button10",
        "Button28", "Button4",  "Button20", "Button27", "Button6",  "Button19", "Button17", "Button18",
        "Button26", "Button29", "Button3",  "Button13", "Button11", "Button2",  "Button25", "Button8",
        "Button23", "Button32", "Button24", "Memo1",    "Button16"};
    QCOMPARE(visited, expected);

    // Enter and Space on a focused key open its section; the links answer to the mouse only.
    key("Button31")->setFocus();
    QTest::keyClick(key("Button31"), Qt::Key_Return);
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"Б\""));
    QTest::keyClick(key("Button31"), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"В\""));
}

// Keys typed into the window go where its focus is, as a user's keys do.
void MainWindowTest::hiddenTextViewLeavesTheFocusWithTheWindow()
{
    // A damaged smileys file hides the text view that held the focus.
    Program program;
    Program::writeSection("00000.Z", "damaged\r\n");
    QCOMPARE(QApplication::focusWidget(), Mainbox->Memo1);
    clickOn("Label8");
    QVERIFY(!Mainbox->Memo1->Visible());
    QWidget* focus = QApplication::focusWidget();
    // The focus must end up on nothing or on the window itself, not on a hidden control.
    QVERIFY2(!focus || focus == Mainbox, qPrintable(focus->objectName()));
    // These keys are sent to the window handle, where a user's keys arrive. With no key focused,
    // they must open nothing.
    for (const Qt::Key pressed : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(Mainbox->windowHandle(), pressed);
    QCOMPARE(Mainbox->Caption(), title(" - Смайлики"));

    // The first Tab after that lands on А's key, and Space then opens А.
    QTest::keyClick(Mainbox->windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), key("Button16"));
    QTest::keyClick(Mainbox->windowHandle(), Qt::Key_Space);
    QCOMPARE(Mainbox->Caption(), title(" - Буква \"А\""));
}

// Two shades on each side: dark outside and black inside at the top and left, white outside
// and a lighter grey inside at the bottom and right.
void MainWindowTest::textViewFrameIsSunken()
{
    // Rows and columns 0 and 1 form the outer and inner top and left edges; the last two form the
    // bottom and right edges. Each is compared with its palette role.
    Program program;
    const QImage view = Mainbox->Memo1->grab().toImage();
    const QPalette colours = Mainbox->Memo1->palette();
    const int right = view.width() - 1;
    const int bottom = view.height() - 1;
    QCOMPARE(view.pixel(100, 0), colours.color(QPalette::Dark).rgb());
    QCOMPARE(view.pixel(0, 100), colours.color(QPalette::Dark).rgb());
    QCOMPARE(view.pixel(100, 1), colours.color(QPalette::Shadow).rgb());
    QCOMPARE(view.pixel(1, 100), colours.color(QPalette::Shadow).rgb());
    QCOMPARE(view.pixel(100, bottom), colours.color(QPalette::Light).rgb());
    QCOMPARE(view.pixel(right, 100), colours.color(QPalette::Light).rgb());
    QCOMPARE(view.pixel(100, bottom - 1), colours.color(QPalette::Midlight).rgb());
    QCOMPARE(view.pixel(right - 1, 100), colours.color(QPalette::Midlight).rgb());
    // Guards against a palette in which the two roles are swapped or equal, which would make the
    // frame look raised or flat.
    QVERIFY(colours.color(QPalette::Dark).lightness() < colours.color(QPalette::Midlight).lightness());
}

// Both windows as the user sees them; the caret stays lit so that pictures taken at different
// moments can be compared.
struct Look {
    QImage main;
    QImage about;
};

// The main window is grabbed first. The About window, which comes up once the main window is asked
// to close, is grabbed from the callback and then dismissed with its Button1.
Look lookOfBothWindows()
{
    Look look{Mainbox->grab().toImage(), {}};
    whenAboutShows([&look] {
        look.about = Aboutbox->grab().toImage();
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    return look;
}

// Takes the lowest gray level over the rectangle, edges included. An empty area returns 255.
int darkestIn(const QImage& image, const QRect& area)
{
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

void MainWindowTest::looksTheSameOnADarkDesktop()
{
    // A flash time of 0 keeps the caret from blinking, so two grabs differ only if the look
    // differs.
    const auto steadyCaret = [] { QApplication::setCursorFlashTime(0); };
    Look usual;
    QPalette usualPalette;  // what the error box and the text view's menu are built with
    {
        // Scoped so that this run ends before the dark run starts. The callable runs before the
        // windows are built.
        Program program(steadyCaret);
        usualPalette = QApplication::palette();
        usual = lookOfBothWindows();
    }

    // A dark window colour, white for the three text roles and a darker base: a typical dark
    // desktop palette.
    QPalette dark(QColor(53, 53, 53));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, Qt::white);
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    Program program([&] {
        steadyCaret();
        QApplication::setPalette(dark);
    });
    // The dark palette set before start-up must not reach the main window, and the application
    // palette must be back to the usual one.
    QCOMPARE(Mainbox->grab().toImage(), usual.main);
    QCOMPARE(QApplication::palette(), usualPalette);
    // The desktop switching its palette while the program runs changes nothing either.
    QApplication::setPalette(dark);
    QCOMPARE(QApplication::palette(), usualPalette);
    // Nor a palette that it gives a kind of control later, as a desktop theme does.
    for (const char* kind : {"QAbstractButton", "QAbstractScrollArea", "QFrame"})
        QApplication::setPalette(dark, kind);
    const Look later = lookOfBothWindows();
    QVERIFY2(later.main == usual.main, "the main window changed its look with the desktop's palette");
    QVERIFY2(later.about == usual.about, "the About window changed its look with the desktop's palette");

    // The letters are black on the keys that open a section, greyed on the others; the
    // panel's caption is dark on light.
    QVERIFY(darkestIn(usual.main, key("Button16")->geometry()) < 30);
    // The 4-pixel inset skips the key's frame. A greyed letter's darkest pixel must fall between
    // 80 and 200.
    const int greyed = darkestIn(usual.main, key("Button1")->geometry().adjusted(4, 4, -4, -4));
    QVERIFY2(greyed > 80 && greyed < 200, qPrintable(QString::number(greyed)));
    const QRect caption = Aboutbox->Panel1->geometry().adjusted(4, 4, -4, -4);
    QVERIFY(darkestIn(usual.about, caption) < 30);
    // The top-left point of the inset area is background and must be light, above 150, while the
    // caption text is dark.
    QVERIFY(qGray(usual.about.pixel(caption.topLeft())) > 150);
}

void MainWindowTest::toolkitTextsInRussian()
{
    Program program;
    // A right click inside the text view's viewport opens its context menu.
    QTest::mouseClick(Mainbox->Memo1->viewport(), Qt::RightButton, {}, {100, 50});
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList items;
    // The shortcut after the tab and the '&' mnemonic markers are dropped, and separators are
    // skipped.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            items << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    QCOMPARE(items, QStringList({"Копировать", "Выделить всё"}));
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!QApplication::activePopupWidget());

    // Qt's Russian keeps the Latin "OK".
    QFile::remove(QStringLiteral("00001.Z"));
    QString button;
    // Queued before the click, the zero-delay timer fires inside the box's modal loop. It reads
    // the button text, then closes the box with Enter.
    QTimer::singleShot(0, [&button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        button = box->buttons().value(0)->text();
        QTest::keyClick(box, Qt::Key_Enter);
    });
    clickOn("Button16");
    QCOMPARE(button, QStringLiteral("OK"));
}

// A full stop is added unless the text ends in '.', ')', a space or '-', or is empty. Text ending
// in '?' or ':' still gets one.
void MainWindowTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot make a visible window modal" << "Cannot make a visible window modal.";
    QTest::newRow("file name") << "Cannot open file 00001.Z" << "Cannot open file 00001.Z.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("question mark") << "Why?" << "Why?.";
    QTest::newRow("colon") << "Note:" << "Note:.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("closing parenthesis") << "(done)" << "(done)";
    QTest::newRow("space") << "done " << "done ";
    QTest::newRow("hyphen") << "done-" << "done-";
    QTest::newRow("empty") << "" << "";
}

void MainWindowTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(forms::Application::errorBoxText(message), shown);
}

void MainWindowTest::terminationSignalEndsTheRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("whileTheWindowsAreBuilt");
    // Three signals, each sent at two moments, give six rows.
    for (const auto& [name, number] : {std::pair("SIGTERM", SIGTERM), {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}}) {
        QTest::addRow("%s, the run going on", name) << number << false;
        QTest::addRow("%s while the windows are built", name) << number << true;
    }
}

// Log-off, shut-down or a termination signal: the run ends without the closing sequence; one
// that came while the windows were being built keeps them off the screen.
void MainWindowTest::terminationSignalEndsTheRun()
{
    QFETCH(int, signal);
    QFETCH(bool, whileTheWindowsAreBuilt);
    std::function<void()> beforeStartUp;
    if (whileTheWindowsAreBuilt)
        beforeStartUp = [signal] { ::raise(signal); };
    Program program(beforeStartUp);
    bool aboutShown = false;
    whenAboutShows([&aboutShown] { aboutShown = true; });
    if (!whileTheWindowsAreBuilt)
        QTimer::singleShot(10, [signal] { ::raise(signal); });
    QStringList shown;
    // The titles of the windows that are visible just before Run. They must be empty when the
    // signal came during start-up.
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            shown << window->title();
    }
    // Run must return with the run marked as terminated. About, which the closing sequence would
    // show, must not appear, and the picture must stay visible.
    Application->Run();
    QVERIFY(Application->Terminated());
    QVERIFY(!aboutShown);
    QVERIFY(Mainbox->Image1->Visible());
    if (whileTheWindowsAreBuilt)
        QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("the run had ended, yet these windows were shown: ") +
                                             shown.join(QStringLiteral(", "))));
}

// The real program runs in the archive's folder. It must still be running after 500 ms, and
// SIGTERM from terminate() must end it normally with exit code 0.
void MainWindowTest::processExitsWithZeroOnSigterm()
{
    QProcess program;
    program.setWorkingDirectory(QString::fromLocal8Bit(qgetenv("TARVELIN_ARCHIVE")));
    program.start(QStringLiteral(TARVELIN_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QTest::qWait(500);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Another program rewrites the file of А again and again, without a lock, while А is clicked:
// every click shows the whole text or the error box, and the window never breaks.
void MainWindowTest::fileBeingRewrittenNeverBreaksTheWindow()
{
    Program program;
    // The marker and 200 numbered lines, each ending in CR LF, make the only content the writer
    // ever puts back.
    std::vector<std::string> lines = {std::string(content::sectionOfCode(1)->markerLine) + "\r\n"};
    for (int line = 0; line < 200; ++line)
        lines.push_back("line " + std::to_string(line) + "\r\n");
    QByteArray whole;
    for (const std::string& line : lines)
        whole += QByteArray::fromStdString(line);
    Program::writeSection("00001.Z", whole);
    clickOn("Button16");
    // The block count of the whole text, which every click that shows text must reproduce.
    const int wholeBlocks = Mainbox->Memo1->document()->blockCount();

    // The child truncates the file without creating it, then writes it back one line at a time. A
    // reader can therefore find the file empty or cut short.
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) {
            const int descriptor = ::open("00001.Z", O_WRONLY | O_TRUNC);
            for (const std::string& line : lines) {
                if (descriptor >= 0 && ::write(descriptor, line.data(), line.size()) < 0)
                    break;
            }
            ::close(descriptor);
            ::usleep(100);
        }
    }
    // fork returns -1 on failure, which fails the check here. The child never leaves its loop.
    QVERIFY(writer > 0);
    // Ended on every way out of the test, so that a failing check leaves no process behind.
    struct EndsTheWriter {
        pid_t pid;
        ~EndsTheWriter()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } const ending{writer};

    QStringList boxes;
    // Polled every millisecond, including inside the modal loop of the error box. Any box is
    // recorded and closed with Enter.
    QTimer answer;
    answer.setInterval(1);
    connect(&answer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            QTest::keyClick(box, Qt::Key_Enter);
        }
    });
    answer.start();
    int shown = 0;
    // A click that raised no box must show the full block count. A partly written file must lead
    // to the box, never to cut-short text.
    for (int click = 0; click < 200; ++click) {
        const qsizetype boxesBefore = boxes.size();
        clickOn("Button16");
        QVERIFY2(Mainbox->Memo1->Visible(), qPrintable(QStringLiteral("broken at click %1").arg(click)));
        if (boxes.size() == boxesBefore) {
            ++shown;
            QCOMPARE(Mainbox->Memo1->document()->blockCount(), wholeBlocks);
        }
    }
    qInfo("200 clicks: %d showed the text, %d the error box", shown, int(boxes.size()));
    // At least one read must have caught the file whole.
    QVERIFY(shown > 0);
    // Every box must be the file-open error, with no other message.
    for (const QString& text : std::as_const(boxes))
        QCOMPARE(text, QStringLiteral("Cannot open file 00001.Z."));
}

// With no screen reader about, Qt asks for no description of a control, and a change of caption,
// visibility or placement makes none either.
void MainWindowTest::withoutAScreenReaderNoControlIsDescribed()
{
    // Screen-reader support must be off for the check to hold.
    Program program;
    QVERIFY(!QAccessible::isActive());
    // A bad first line for А is written, so the last click below hides the text view.
    Program::writeSection("00001.Z", "Bad first line\r\n");
    QTest::mouseMove(Mainbox, centreOf("Label8"));
    QTest::mouseMove(Mainbox, centreOf("Label9"));
    clickOn("Button4");
    clickOn("Label1");
    clickOn("Label1");
    clickOn("Button16");
    QVERIFY(!Mainbox->Memo1->Visible());
    // The picture is hidden directly, as a further change of visibility.
    Mainbox->Image1->SetVisible(false);
    // Every graphic control of both windows must still have an accessibleId of 0.
    for (const forms::Form* window : {static_cast<forms::Form*>(Mainbox), static_cast<forms::Form*>(Aboutbox)}) {
        for (const forms::Control* control : window->Controls()) {
            if (auto* graphic = dynamic_cast<const forms::GraphicControl*>(control))
                QVERIFY2(graphic->accessibleId == 0, graphic->Name().c_str());
        }
    }
}

QTEST_APPLESS_MAIN(MainWindowTest)
#include "main_window_test.moc"
