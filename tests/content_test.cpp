// The section table, Windows-1251 and the reading of archive files.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/sections.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace content::literals;

namespace {

void writeFile(const char* name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const content::ArchiveError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

class ContentTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(directory_.isValid());
        QVERIFY(QDir::setCurrent(directory_.path()));
        for (const QString& name : QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QVERIFY(QFile::remove(name) || QDir(name).removeRecursively());
    }

    void sectionTable_data();
    void sectionTable();
    void lookAlikeLetters();
    void lookups();
    void codecIsBijective();
    void normalizedText_data();
    void normalizedText();
    void filesThatCannotBeOpened();
    void fileWriteLockedByAnotherProcess();
    void textOverCapacity();
    void sparseHugeFileIsRefusedAtOnce();
    void changedFileIsReadAgain();

private:
    QTemporaryDir directory_;
};

// Code, the marker line's length in bytes and its run of dots (0 for none).
void ContentTest::sectionTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("dots");
    const int table[31][2] = {{12, 0},  {65, 20}, {65, 29}, {65, 26}, {62, 31}, {37, 12}, {60, 26}, {35, 12},
                              {54, 29}, {56, 7},  {40, 20}, {57, 30}, {70, 30}, {39, 18}, {39, 17}, {60, 32},
                              {60, 17}, {56, 15}, {58, 25}, {50, 26}, {64, 12}, {71, 30}, {56, 13}, {67, 26},
                              {48, 8},  {41, 26}, {65, 25}, {67, 30}, {71, 24}, {35, 0},  {54, 0}};
    for (int code = 0; code < 31; ++code)
        QTest::addRow("%d", code) << code << table[code][0] << table[code][1];
}

void ContentTest::sectionTable()
{
    QFETCH(int, code);
    QFETCH(int, bytes);
    QFETCH(int, dots);
    const content::Section& row = content::sections().at(code);
    QCOMPARE(row.code, code);
    QCOMPARE(row.fileName, content::fileNameOfCode(code));
    const std::string_view marker = row.markerLine;
    QCOMPARE(int(marker.size()), bytes);
    const std::string_view::size_type firstDot = marker.find(" .");
    const int run = firstDot == std::string_view::npos
                        ? 0
                        : int(marker.find_first_not_of('.', firstDot + 1) - firstDot - 1);
    QCOMPARE(run, dots);
    QVERIFY(marker.front() != ' ' && marker.back() != ' ');
    // Letters are ASCII or the Cyrillic block; no Ё, no typographic dashes or quotes.
    QVERIFY(std::all_of(marker.begin(), marker.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || byte >= 0xC0;
    }));
}

void ContentTest::lookAlikeLetters()
{
    const auto marker = [](int code) { return content::sectionOfCode(code)->markerLine; };
    QCOMPARE(marker(0), u8"Стандаpтные:"_cp1251);
    QCOMPARE(marker(0)[6], 'p');
    QVERIFY(marker(23).find("-p") != std::string_view::npos);           // по-pусски: Latin p
    QVERIFY(marker(3).find("Gra\xF0hic") != std::string_view::npos);    // Graрhic: Cyrillic er
    QVERIFY(marker(8).find("\xF0ls.") != std::string_view::npos);       // рls.: Cyrillic er
    QVERIFY(marker(10).find("R00t.") != std::string_view::npos);        // two zero digits
    QVERIFY(marker(14).find("\xE0  .") != std::string_view::npos);      // two spaces before the dots
    QVERIFY(marker(18).find("T-MAIL") != std::string_view::npos && marker(18)[0] == '\xD2');
    QVERIFY(marker(0) != u8"Стандартные:"_cp1251);                      // a Cyrillic р is another line
}

void ContentTest::lookups()
{
    QCOMPARE(content::fileNameOfCode(0), "00000.Z");
    QCOMPARE(content::fileNameOfCode(1), "00001.Z");
    QCOMPARE(content::fileNameOfCode(30), "11110.Z");
    QCOMPARE(content::sectionOfCode(31), nullptr);
    QCOMPARE(content::windowTitle(*content::sectionOfCode(1)), u8"Tarvelin aka кварсет v2.0 - Буква \"А\""_cp1251);
    QCOMPARE(content::windowTitle(*content::sectionOfCode(29)), u8"Tarvelin aka кварсет v2.0"_cp1251);
    QCOMPARE(content::windowTitle(*content::sectionOfCode(28)),
             u8"Tarvelin aka кварсет v2.0 - Буквы латинского алфавита"_cp1251);
    // The side links from top to bottom open 28, 0, 30 and 29; the fifth opens nothing.
    QCOMPARE(content::sectionOfTrigger("Label7")->code, 28);
    QCOMPARE(content::sectionOfTrigger("Label8")->code, 0);
    QCOMPARE(content::sectionOfTrigger("Label9")->code, 30);
    QCOMPARE(content::sectionOfTrigger("Label10")->code, 29);
    QCOMPARE(content::sectionOfTrigger("Label11"), nullptr);
    QCOMPARE(content::sectionOfTrigger("Button16")->code, 1);
    QCOMPARE(content::sectionOfTrigger("Button33"), nullptr);
}

void ContentTest::codecIsBijective()
{
    std::string all(256, '\0');
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const std::u16string decoded = content::decodeCp1251(all);
    QCOMPARE(content::encodeCp1251(decoded).value(), all);
    QCOMPARE(std::count(decoded.begin(), decoded.end(), decoded[0x98]), 1);
    QCOMPARE(decoded[0xC0], u'А');
    QCOMPARE(decoded[0xFF], u'я');
    QCOMPARE(decoded[0xA8], u'Ё');
    QVERIFY(!content::encodeCp1251(u"漢").has_value());
}

void ContentTest::normalizedText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << QByteArray("M\r\nx\r\n") << QByteArray("M\r\nx\r\n");
    QTest::newRow("LF") << QByteArray("M\nx\n") << QByteArray("M\r\nx\r\n");
    QTest::newRow("CR") << QByteArray("M\rx\r") << QByteArray("M\r\nx\r\n");
    QTest::newRow("LF CR is two ends") << QByteArray("M\n\rx") << QByteArray("M\r\n\r\nx");
    QTest::newRow("no final line end") << QByteArray("M") << QByteArray("M");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("trailing space kept") << QByteArray("M \n") << QByteArray("M \r\n");
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBFM") << QByteArray("\xEF\xBB\xBFM");
    QTest::newRow("NUL after the marker") << QByteArray("M\0rest\nmore", 11) << QByteArray("M");
    QTest::newRow("NUL after a CR") << QByteArray("M\r\0\n", 4) << QByteArray("M\r\n");
    QTest::newRow("only CRs") << QByteArray("\r\r\r") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("every byte but NUL passes") << QByteArray("\x01\x98\xFF\t") << QByteArray("\x01\x98\xFF\t");
}

void ContentTest::normalizedText()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    writeFile("00001.Z", file.toStdString());
    const int descriptors = openDescriptorCount();
    QCOMPARE(QByteArray::fromStdString(content::loadTextFile("00001.Z", 1 << 20)), text);
    QCOMPARE(openDescriptorCount(), descriptors);
}

void ContentTest::filesThatCannotBeOpened()
{
    QVERIFY(QDir().mkdir(QStringLiteral("00010.Z")));
    QCOMPARE(::mkfifo("00011.Z", 0600), 0);
    QCOMPARE(::symlink("/dev/zero", "00100.Z"), 0);
    writeFile("00101.Z", "x");
    QCOMPARE(::chmod("00101.Z", 0), 0);
    const bool root = ::geteuid() == 0;  // root reads whatever the permissions say

    const int descriptors = openDescriptorCount();
    for (const char* name : {"00001.Z", "00010.Z", "00011.Z", "00100.Z", "00101.Z"}) {
        if (root && QByteArray(name) == "00101.Z")
            continue;
        QCOMPARE(messageOf([&] { content::loadTextFile(name, 1 << 20); }),
                 QStringLiteral("Cannot open file ") + QLatin1String(name));
    }
    QCOMPARE(openDescriptorCount(), descriptors);
}

// A writer elsewhere holds a lock on the file: it cannot be opened until the lock goes.
void ContentTest::fileWriteLockedByAnotherProcess()
{
    writeFile("00001.Z", "M\r\n");
    int ready[2];
    int release[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(release), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int descriptor = ::open("00001.Z", O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool locked = descriptor >= 0 && ::fcntl(descriptor, F_SETLK, &lock) == 0;
        char byte = locked ? 'L' : 'F';
        [[maybe_unused]] ssize_t io = ::write(ready[1], &byte, 1);
        io = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char state = 0;
    QCOMPARE(::read(ready[0], &state, 1), 1);
    QCOMPARE(state, 'L');
    QCOMPARE(messageOf([] { content::loadTextFile("00001.Z", 1 << 20); }), QStringLiteral("Cannot open file 00001.Z"));
    QCOMPARE(::write(release[1], "x", 1), 1);
    QCOMPARE(::waitpid(writer, nullptr, 0), writer);
    QCOMPARE(content::loadTextFile("00001.Z", 1 << 20), "M\r\n");
    for (int end : {ready[0], ready[1], release[0], release[1]})
        ::close(end);
}

void ContentTest::textOverCapacity()
{
    writeFile("00001.Z", std::string(101, 'x'));
    writeFile("00010.Z", std::string(60, '\n'));  // 60 bytes, 120 once every LF is CR LF
    writeFile("00011.Z", std::string(100, 'x'));
    const int descriptors = openDescriptorCount();
    QCOMPARE(messageOf([] { content::loadTextFile("00001.Z", 100); }), QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(messageOf([] { content::loadTextFile("00010.Z", 100); }), QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(content::loadTextFile("00011.Z", 100).size(), 100u);
    QCOMPARE(openDescriptorCount(), descriptors);
}

// Refused by its size before anything is read: no memory is taken, no time is lost.
void ContentTest::sparseHugeFileIsRefusedAtOnce()
{
    const int descriptor = ::open("00001.Z", O_CREAT | O_WRONLY, 0600);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::ftruncate(descriptor, 8LL << 30), 0);
    ::close(descriptor);
    QCOMPARE(messageOf([] { content::loadTextFile("00001.Z", 64 << 20); }), QStringLiteral("Text exceeds memo capacity"));
}

void ContentTest::changedFileIsReadAgain()
{
    writeFile("00001.Z", "first");
    QCOMPARE(content::loadTextFile("00001.Z", 100), "first");
    writeFile("00001.Z", "second\n");
    QCOMPARE(content::loadTextFile("00001.Z", 100), "second\r\n");
}

QTEST_APPLESS_MAIN(ContentTest)
#include "content_test.moc"
