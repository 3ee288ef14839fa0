// The status stripe, the title strip's switch of the text view, the closing sequence and the
// About window, driven with real input.
#include "program.h"

#include <QScreen>

#include <csignal>

using namespace testing;

namespace {

const QString kMadeInRussia = QStringLiteral("С д е л а н о   в   Р о с с и и");
const QString kCollapseExpand = QStringLiteral("С в е р н у т ь  /  Р а з в е р н у т ь");
const QString kLatin = QStringLiteral("Б у к в ы   л а т и н с к о г о   а л ф а в и т а");
const QString kSmileys = QStringLiteral("С м а й л и к и");
const QString kJokes = QStringLiteral("А н е к д о т ы   п р о   п р о г р а м м и с т а");
const QString kAbout = QStringLiteral("О   п р о г р а м м е");
const QString kExit = QStringLiteral("З а к р ы т ь   с л о в а р ь");

const QRect kNormal{16, 192, 561, 201};
const QRect kTall{16, 64, 561, 407};

QString status()
{
    return Mainbox->Label3->Caption();
}

// Counts the paints of a window.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) { window->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The rectangles a control takes, in order, as its moves and resizes change them.
class GeometryRecorder : public QObject {
public:
    explicit GeometryRecorder(QWidget* control) : control_(control), last_(control->geometry())
    {
        control->installEventFilter(this);
    }
    QList<QRect> taken;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt also sends a move with a resize that leaves the position as it was.
        const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (placed && control_->geometry() != last_)
            taken << (last_ = control_->geometry());
        return false;
    }

private:
    QWidget* control_;
    QRect last_;
};

// Runs a further step while the About window is up, a moment later, so that its modal loop has
// handled what the previous step did (a key that closed the window has ended the showing).
void afterTheModalLoopsTurn(std::function<void()> step)
{
    QTimer::singleShot(50, Aboutbox, [step] {
        const AboutWindowGuard guard;
        step();
    });
}

void settle()
{
    QTest::qWait(20);
}

}  // namespace

class ClosingTest : public QObject {
    Q_OBJECT

private slots:
    void hoverTexts_data();
    void hoverTexts();
    void hoverTextsFollowTheSpacingRule();
    void pressedLinkKeepsThePointer();
    void statusStripeRepaintsOnlyOnChange();
    void titleStripSwitchesTheTextView();
    void tallPlacementKeepsKeysAndTopRowsOfTheLink();
    void closingSequence_data();
    void closingSequence();
    void closingInTheBrokenState();
    void secondCloseIsRefused();
    void aboutWindowPlacement_data();
    void aboutWindowPlacement();
    void aboutWindowShowsItsPictureCentred();
    void aboutWindowKeyboard_data();
    void aboutWindowKeyboard();
    void aboutWindowBottomLine();
    void terminationWhileAboutIsUp();
};

// From where the pointer comes, where it goes, and what the stripe shows then.
void ClosingTest::hoverTexts_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("expected");
    const QPoint picture{300, 400};
    const QPoint smileys{520, 98};
    QTest::newRow("title strip, blank side") << picture << QPoint(10, 10) << kCollapseExpand;
    QTest::newRow("link Латинские") << picture << QPoint(470, 70) << kLatin;
    QTest::newRow("link Смайлики") << picture << smileys << kSmileys;
    QTest::newRow("link Анекдоты") << picture << QPoint(470, 120) << kJokes;
    QTest::newRow("link О программе, blank side") << picture << QPoint(570, 140) << kAbout;
    QTest::newRow("link Выход") << picture << QPoint(520, 170) << kExit;
    QTest::newRow("picture") << smileys << picture << kMadeInRussia;
    QTest::newRow("text view") << smileys << QPoint(300, 300) << kMadeInRussia;
    QTest::newRow("text view's scroll bar") << smileys << QPoint(570, 300) << kMadeInRussia;
    QTest::newRow("text view's frame") << smileys << QPoint(16, 300) << kMadeInRussia;
    QTest::newRow("text view's bottom frame") << smileys << QPoint(300, 392) << kMadeInRussia;
    QTest::newRow("disabled key Й") << smileys << QPoint(432, 80) << kMadeInRussia;
    QTest::newRow("enabled key keeps the text") << smileys << QPoint(32, 80) << kSmileys;
    QTest::newRow("white stripe keeps the text") << smileys << QPoint(300, 415) << kSmileys;
    QTest::newRow("status stripe keeps the text") << smileys << QPoint(300, 435) << kSmileys;
    QTest::newRow("red stripe keeps the text") << smileys << QPoint(300, 455) << kSmileys;
}

void ClosingTest::hoverTexts()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QString, expected);
    Program program;
    QTest::mouseMove(Mainbox, from);
    QTest::mouseMove(Mainbox, to);
    QCOMPARE(status(), expected);
}

void ClosingTest::hoverTextsFollowTheSpacingRule()
{
    // Letters one space apart, words three, the slash between two spaces on each side.
    const auto spaced = [](const QStringList& words) {
        QStringList out;
        for (const QString& word : words)
            out << word.split(QString(), Qt::SkipEmptyParts).join(u' ');
        return out.join(QStringLiteral("   "));
    };
    QCOMPARE(kMadeInRussia, spaced({"Сделано", "в", "России"}));
    QCOMPARE(kLatin, spaced({"Буквы", "латинского", "алфавита"}));
    QCOMPARE(kSmileys, spaced({"Смайлики"}));
    QCOMPARE(kJokes, spaced({"Анекдоты", "про", "программиста"}));
    QCOMPARE(kAbout, spaced({"О", "программе"}));
    QCOMPARE(kExit, spaced({"Закрыть", "словарь"}));
    QCOMPARE(kCollapseExpand, spaced({"Свернуть"}) + "  /  " + spaced({"Развернуть"}));
}

// From the press to the release every motion belongs to the pressed link.
void ClosingTest::pressedLinkKeepsThePointer()
{
    Program program;
    QTest::mouseMove(Mainbox, {520, 98});
    QTest::mousePress(Mainbox, Qt::LeftButton, {}, {520, 98});
    QTest::mouseMove(Mainbox, {300, 400});
    QTest::mouseMove(Mainbox, {32, 80});
    QCOMPARE(status(), kSmileys);
    QTest::mouseRelease(Mainbox, Qt::LeftButton, {}, {300, 400});
    QCOMPARE(Mainbox->Caption(), QStringLiteral("Tarvelin aka кварсет v2.0"));  // released outside: no click
    QTest::mouseMove(Mainbox, {300, 401});
    QCOMPARE(status(), kMadeInRussia);
}

void ClosingTest::statusStripeRepaintsOnlyOnChange()
{
    Program program;
    QTest::mouseMove(Mainbox, {300, 400});
    settle();
    PaintCounter counter(Mainbox);
    for (int step = 0; step < 500; ++step)
        QTest::mouseMove(Mainbox, {200 + step % 50, 395 + step % 10});
    settle();
    QCOMPARE(counter.paints, 0);

    for (int step = 0; step < 20; ++step) {
        QTest::mouseMove(Mainbox, {520, step % 2 ? 98 : 122});
        settle();
    }
    QVERIFY(counter.paints >= 1);
    QVERIFY(counter.paints <= 20);
}

void ClosingTest::titleStripSwitchesTheTextView()
{
    Program program;
    // The top moves first, then the height changes, in both directions.
    GeometryRecorder recorder(Mainbox->Memo1);
    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {10, 10});  // a blank part of the strip
    QCOMPARE(recorder.taken, QList<QRect>({{16, 64, 561, 201}, kTall}));
    recorder.taken.clear();
    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {580, 50});
    QCOMPARE(recorder.taken, QList<QRect>({{16, 192, 561, 407}, kNormal}));
    QTest::mouseDClick(Mainbox, Qt::LeftButton, {}, {300, 30});
    QCOMPARE(Mainbox->Memo1->geometry(), kTall);  // a double click switches once
    QCOMPARE(QApplication::focusWidget(), Mainbox->Memo1);
}

void ClosingTest::tallPlacementKeepsKeysAndTopRowsOfTheLink()
{
    Program program;
    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {300, 30});
    QCOMPARE(Mainbox->Memo1->geometry(), kTall);

    // The covered keys keep their place in the tab order and open their sections.
    QTest::keyClick(Mainbox->Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), key("Button16"));
    QTest::keyClick(key("Button16"), Qt::Key_Space);
    QCOMPARE(Mainbox->Caption(), QStringLiteral("Tarvelin aka кварсет v2.0 - Буква \"А\""));
    QCOMPARE(Mainbox->Memo1->geometry(), kTall);

    // Rows 62 and 63 of "Латинские" lie above the text view and still act as the link.
    QTest::mouseMove(Mainbox, {470, 63});
    QCOMPARE(status(), kLatin);
    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {470, 62});
    QCOMPARE(Mainbox->Caption(), QStringLiteral("Tarvelin aka кварсет v2.0 - Буквы латинского алфавита"));
}

void ClosingTest::closingSequence_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("tall");
    QTest::newRow("close request, text view tall") << "close request" << true;
    QTest::newRow("link Выход") << "link" << false;
}

void ClosingTest::closingSequence()
{
    QFETCH(QString, road);
    QFETCH(bool, tall);
    Program program;
    clickOn("Button31");
    if (tall)
        QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {300, 30});
    QTest::mouseMove(Mainbox, {470, 63});  // the top rows of "Латинские" are never covered
    QCOMPARE(status(), kLatin);

    bool checked = false;
    whenAboutShows([&] {
        QVERIFY(!Mainbox->Image1->Visible());
        QVERIFY(!Mainbox->Label2->Visible());
        QCOMPARE(Mainbox->Caption(), QStringLiteral("Tarvelin aka кварсет v2.0"));
        QCOMPARE(status(), kMadeInRussia);
        QCOMPARE(Mainbox->Label1->Caption(), QString());
        QVERIFY(Mainbox->isVisible());
        QCOMPARE(Mainbox->Memo1->geometry(), tall ? kTall : kNormal);
        QVERIFY(Mainbox->Memo1->Visible());
        QCOMPARE(QApplication::activeModalWidget(), Aboutbox);
        QVERIFY(!Aboutbox->windowTitle().isEmpty());
        QVERIFY(Aboutbox->windowFlags() & Qt::FramelessWindowHint);
        // The picture is gone: black shows where it was.
        QCOMPARE(Mainbox->grab().toImage().pixelColor(5, 480), QColor(Qt::black));
        // The main window takes no input now.
        QTest::mouseMove(Mainbox, {520, 98});
        QCOMPARE(status(), kMadeInRussia);
        checked = true;
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    if (road == "link")
        QTest::mouseClick(Mainbox, Qt::LeftButton, {}, {520, 170});
    else
        requestClose(Mainbox);
    QVERIFY(checked);
    QVERIFY(!Aboutbox->isVisible());
    Application->Run();  // the loop takes the quit request that the close posted
    QVERIFY(Application->Terminated());
}

void ClosingTest::closingInTheBrokenState()
{
    Program program;
    Program::writeSection("00001.Z", "damaged\r\n");
    clickOn("Button16");
    QVERIFY(!Mainbox->Memo1->Visible());
    bool checked = false;
    whenAboutShows([&] {
        QCOMPARE(Mainbox->Label1->Caption(), QStringLiteral("Who we are? What do we want? "));
        QCOMPARE(status(), QStringLiteral("Finding the truth will be hard. Surviving it will be impossible..."));
        QCOMPARE(Mainbox->Caption(), QStringLiteral("Tarvelin aka кварсет v2.0"));
        checked = true;
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    QVERIFY(checked);
    Application->Run();
    QVERIFY(Application->Terminated());
}

// A close that reaches the main window while the About window is up runs the sequence again;
// the About window refuses a second modal showing, and that close ends nothing.
void ClosingTest::secondCloseIsRefused()
{
    Program program;
    ErrorBox box;
    int aboutShowings = 0;
    whenAboutShows([&] {
        ++aboutShowings;
        answerNextErrorBox(box);
        forms::runHandler([] { Mainbox->Close(); });
        QVERIFY(Aboutbox->isVisible());
        QVERIFY(!Application->Terminated());
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    QCOMPARE(aboutShowings, 1);
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("Cannot make a visible window modal."));
    QCOMPARE(box.caption, QStringLiteral("Тавремин"));
    Application->Run();
    QVERIFY(Application->Terminated());
}

void ClosingTest::aboutWindowPlacement_data()
{
    QTest::addColumn<QPoint>("mainAt");
    QTest::addColumn<QPoint>("aboutAt");
    // The offscreen platform frames a window with 2 pixels on every side: the main window's
    // outer rectangle is 596 x 489 from where it is moved to. (596 - 594) / 2 is 1; (489 - 468) / 2 is 10.
    QTest::newRow("on screen") << QPoint(200, 100) << QPoint(201, 110);
    QTest::newRow("off the left and top edges") << QPoint(-50, -30) << QPoint(0, 0);
    // Moved just enough to lie on the offscreen platform's 800 x 800 screen: its close button
    // stays in reach.
    QTest::newRow("off the right and bottom edges") << QPoint(700, 700) << QPoint(800 - 594, 800 - 468);
}

void ClosingTest::aboutWindowPlacement()
{
    QFETCH(QPoint, mainAt);
    QFETCH(QPoint, aboutAt);
    Program program;
    Mainbox->move(mainAt);
    QPoint placed;
    QSize size;
    whenAboutShows([&] {
        placed = Aboutbox->pos();
        size = Aboutbox->size();
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    QCOMPARE(Mainbox->frameGeometry().size(), QSize(596, 489));  // what the rows count on
    QCOMPARE(Mainbox->screen()->availableGeometry(), QRect(0, 0, 800, 800));
    QCOMPARE(placed, aboutAt);
    QCOMPARE(size, QSize(594, 468));
}

void ClosingTest::aboutWindowShowsItsPictureCentred()
{
    Program program;
    QImage shown;
    whenAboutShows([&] {
        shown = Aboutbox->grab().toImage();
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    const QImage picture = QImage(QStringLiteral(":/about.jpg")).convertToFormat(shown.format());
    QCOMPARE(picture.size(), QSize(600, 468));
    // The picture's three outermost columns on each side never show; all its rows do.
    for (const int y : {0, 200, 467}) {
        QCOMPARE(shown.pixelColor(0, y), picture.pixelColor(3, y));
        QCOMPARE(shown.pixelColor(593, y), picture.pixelColor(596, y));
    }
}

void ClosingTest::aboutWindowKeyboard_data()
{
    QTest::addColumn<int>("pressKey");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// Enter and Esc do nothing while the panel has the focus; Tab moves it to the button.
void ClosingTest::aboutWindowKeyboard()
{
    QFETCH(int, pressKey);
    Program program;
    bool shownAfterEnterAndEsc = false;
    whenAboutShows([&] {
        QCOMPARE(QApplication::focusWidget(), Aboutbox->Panel1);
        QTest::keyClick(Aboutbox, Qt::Key_Return);
        QTest::keyClick(Aboutbox, Qt::Key_Escape);
        // Whether the window is still shown can only be seen once its modal loop has had its turn.
        afterTheModalLoopsTurn([&] {
            shownAfterEnterAndEsc = Aboutbox->isVisible();
            QVERIFY(shownAfterEnterAndEsc);
            QTest::keyClick(Aboutbox, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), Aboutbox->Button1);
            QTest::keyClick(Aboutbox->Button1, Qt::Key(pressKey));
        });
    });
    requestClose(Mainbox);
    QVERIFY(shownAfterEnterAndEsc);
    QVERIFY(!Aboutbox->isVisible());
    Application->Run();
    QVERIFY(Application->Terminated());
}

void ClosingTest::aboutWindowBottomLine()
{
    Program program;
    QStringList seen;
    int paintsOverPicture = -1;
    whenAboutShows([&] {
        const auto line = [] { return Aboutbox->Label2->Caption(); };
        seen << line();
        QTest::mouseMove(Aboutbox->Panel1, {48, 32});  // the panel's caption
        seen << line();
        QTest::mouseMove(Aboutbox->Panel1, {1, 1});  // the bevel band: no change
        seen << line();
        QTest::mouseMove(Aboutbox->Button1, {40, 30});
        seen << line();
        QTest::mouseMove(Aboutbox, {300, 380});  // the bottom line itself: no change
        seen << line();
        QTest::mouseMove(Aboutbox, {300, 200});
        seen << line();
        settle();
        PaintCounter counter(Aboutbox);
        for (int step = 0; step < 200; ++step)
            QTest::mouseMove(Aboutbox, {250 + step % 40, 200});
        settle();
        paintsOverPicture = counter.paints;
        QTest::mouseClick(Aboutbox->Button1, Qt::LeftButton);
    });
    requestClose(Mainbox);
    const QString email = QStringLiteral("Пишите на krodek@example.org");
    const QString web = QStringLiteral("Заходите на www.example.org");
    const QString name = QStringLiteral("Кварсет v2.0");
    QCOMPARE(seen, QStringList({name, email, email, web, web, name}));
    QCOMPARE(paintsOverPicture, 0);
}

void ClosingTest::terminationWhileAboutIsUp()
{
    Program program;
    whenAboutShows([] { ::raise(SIGTERM); });
    requestClose(Mainbox);
    QVERIFY(Application->Terminated());
    QVERIFY(!Aboutbox->isVisible());
}

QTEST_APPLESS_MAIN(ClosingTest)
#include "closing_test.moc"
