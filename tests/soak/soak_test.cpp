// Ten thousand openings of sections in one run, with the pointer moving over the window and
// the text view switching its placement between them, driven through real input on the real
// windows. The memory in use after the last opening must be what it was after the first round.
#include "About.h"
#include "StartUp.h"
#include "StartUp.h"
#include "Main.h"
#include "content/cp1251.h"
#include "content/sections.h"
#include "forms/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARVELIN_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELIN_SOAK_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr int kOpenings = 10000;
constexpr int kRound = content::kSectionCount;
constexpr int kMemoNormalHeight = 201;
constexpr int kMemoTallHeight = 407;

// Window positions: the title strip (8,8,577,49), the links in x 464..576, a disabled key,
// the text view in its normal placement, and the bare background left of it.
const QPoint kTitleStrip{296, 32};
const QPoint kDisabledKey{272, 80};  // Ё, the seventh key of the first row
const QPoint kTextView{296, 300};
const QPoint kBackground{8, 300};

QPoint linkCentre(std::string_view trigger)
{
    if (trigger == "Label7")
        return {520, 73};  // Латинские, y 62..85
    if (trigger == "Label8")
        return {520, 97};  // Смайлики, y 86..109
    if (trigger == "Label9")
        return {520, 121};  // Анекдоты, y 110..133
    return {520, 145};  // О программе, y 134..157
}

// Resident memory in KiB, as the kernel counts it.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Pending repaints and deferred deletions run before memory is counted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString titleOf(const content::Section& row)
{
    return QString::fromStdU16String(content::decodeCp1251(content::windowTitle(row)));
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openSectionsTenThousandTimes();

private:
    void open(const content::Section& row);
    void moveAndToggle(int opening);
};

void SoakTest::initTestCase()
{
    QVERIFY(Mainbox && Aboutbox);
    QVERIFY(QTest::qWaitForWindowExposed(Mainbox));
    QVERIFY(Mainbox->Memo1->Visible());
}

void SoakTest::open(const content::Section& row)
{
    const std::string trigger(row.trigger);
    if (trigger.rfind("Button", 0) == 0) {
        auto* button = Mainbox->findChild<QPushButton*>(QString::fromLatin1(trigger));
        QVERIFY2(button, trigger.c_str());
        QTest::mouseMove(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QTest::mouseMove(Mainbox, linkCentre(trigger));
        QTest::mouseClick(Mainbox, Qt::LeftButton, {}, linkCentre(trigger));
    }
}

// Every opening leaves the text view where it found it: in its tall placement it covers the
// keys and the links.
void SoakTest::moveAndToggle(int opening)
{
    QTest::mouseMove(Mainbox, kTitleStrip);
    QTest::mouseMove(Mainbox, kDisabledKey);
    QTest::mouseMove(Mainbox, kTextView);
    QTest::mouseMove(Mainbox, kBackground);
    static constexpr const char* links[] = {"Label7", "Label8", "Label9", "Label10"};
    QTest::mouseMove(Mainbox, linkCentre(links[opening % 4]));

    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, kTitleStrip);
    QCOMPARE(Mainbox->Memo1->Height(), kMemoTallHeight);
    QTest::mouseMove(Mainbox, kTextView);
    QTest::mouseClick(Mainbox, Qt::LeftButton, {}, kTitleStrip);
    QCOMPARE(Mainbox->Memo1->Height(), kMemoNormalHeight);
}

void SoakTest::openSectionsTenThousandTimes()
{
    std::vector<QString> titles;
    for (const content::Section& row : content::sections())
        titles.push_back(titleOf(row));

    long firstRound = 0;
    for (int opening = 0; opening < kOpenings; ++opening) {
        const content::Section& row = content::sections()[opening % kRound];
        open(row);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Mainbox->Caption(), titles[std::size_t(opening % kRound)]);
        moveAndToggle(opening);
        if (QTest::currentTestFailed())
            return;
        settle();
        if (opening == kRound - 1)
            firstRound = residentKiB();
    }
    settle();
    const long end = residentKiB();
    // Every file of the archive begins with its marker line: the window must not be broken.
    QVERIFY(Mainbox->Memo1->Visible());

    std::printf("soak: %d openings; resident memory after the first round %ld KiB, at the end %ld KiB (%+ld KiB)\n",
                kOpenings, firstRound, end, end - firstRound);
    QVERIFY(firstRound > 0 && end > 0);
#ifdef TARVELIN_SOAK_UNDER_ASAN
    // The address sanitizer keeps freed memory in quarantine, so resident memory says nothing
    // here; its leak check at exit does the work instead.
    std::printf("soak: built with the address sanitizer, resident memory is not compared\n");
#else
    const long allowed = std::max(firstRound / 20, 2048L);
    QVERIFY2(end - firstRound <= allowed,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB; %2 KiB allowed").arg(end - firstRound).arg(allowed)));
#endif
}

namespace {

bool copyArchive(const QString& from, const QString& to)
{
    const QStringList names = QDir(from).entryList({QStringLiteral("*.Z")}, QDir::Files);
    if (names.size() != content::kSectionCount)
        return false;
    for (const QString& name : names) {
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    }
    return true;
}

}  // namespace

// The windows are made as the program makes them, in a copy of the archive, before the test
// object takes over.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString archive = qEnvironmentVariable("TARVELIN_ARCHIVE");
    if (archive.isEmpty())
        archive = QStringLiteral(TARVELIN_SOURCE_ARCHIVE);

    QTemporaryDir copy;
    if (!copy.isValid() || !copyArchive(archive, copy.path()) || !QDir::setCurrent(copy.path())) {
        std::fprintf(stderr, "soak: cannot copy the archive from %s\n", qPrintable(archive));
        return 1;
    }
    forms::Application application;
    StartUp();

    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "soak_test.moc"
