// The delivered dictionary, read through the program's own loader.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/sections.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int kLongestLine = 71;  // the longest marker line

QList<QByteArray> linesOf(const std::string& text)
{
    QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A headword, one space, a run of dots, one space, the definition.
bool isEntry(const QByteArray& line)
{
    static const QRegularExpression entry(QStringLiteral("^\\S.*? \\.{3,} \\S"));
    return entry.match(QString::fromLatin1(line)).hasMatch();
}

}  // namespace

class ArchiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QByteArray archive = qgetenv("TARVELIN_ARCHIVE");
        QVERIFY2(!archive.isEmpty(), "TARVELIN_ARCHIVE names the delivered archive");
        QVERIFY(QDir::setCurrent(QString::fromLocal8Bit(archive)));
    }

    void everyFile_data()
    {
        QTest::addColumn<int>("code");
        for (const content::Section& row : content::sections())
            QTest::addRow("%s", row.fileName.data()) << row.code;
    }

    void everyFile()
    {
        QFETCH(int, code);
        const content::Section& row = *content::sectionOfCode(code);
        const std::string name(row.fileName);
        const std::string text = content::loadTextFile(name, 1 << 20);

        QFile file(QString::fromStdString(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.toStdString(), text);  // CR LF throughout and no NUL: loading changes nothing
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));

        const QList<QByteArray> lines = linesOf(text);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.front().toStdString(), std::string(row.markerLine));
        for (const QByteArray& line : lines) {
            QVERIFY2(line.size() <= kLongestLine, line.constData());
            QVERIFY2(!line.endsWith(' ') && !line.endsWith('\t'), line.constData());
            // Nothing outside what the marker lines use: no 0x98, no Ё, no typographic marks.
            for (const char c : line) {
                const auto byte = static_cast<unsigned char>(c);
                QVERIFY2(byte == '\t' || (byte >= 0x20 && byte < 0x7F) || byte >= 0xC0, line.constData());
            }
        }

        const auto entries = std::count_if(lines.begin(), lines.end(), isEntry);
        if (code >= 1 && code <= 27) {
            QVERIFY2(entries >= 8, QByteArray::number(qsizetype(entries)));
            const char letter = row.markerLine.front();
            for (const QByteArray& line : lines) {
                if (isEntry(line))
                    QVERIFY2(line.front() == letter, line.constData());
            }
        } else if (code == 0) {
            QVERIFY(entries >= 40);
        }
        entriesOfWords_ += (code >= 1 && code <= 28) ? int(entries) : 0;
    }

    void enoughEntries()
    {
        QVERIFY2(entriesOfWords_ >= 400, QByteArray::number(entriesOfWords_));
    }

    void enoughJokes()
    {
        const QList<QByteArray> lines = linesOf(content::loadTextFile("11110.Z", 1 << 20));
        const auto separators = std::count_if(lines.begin(), lines.end(),
                                              [](const QByteArray& line) { return line.startsWith("-----"); });
        QVERIFY(separators + 1 >= 10);
    }

private:
    int entriesOfWords_ = 0;
};

QTEST_APPLESS_MAIN(ArchiveTest)
#include "archive_test.moc"
