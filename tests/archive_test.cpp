// The delivered dictionary, read through the program's own loader and entry parser, and measured
// in the program's own text view.
#include "Main.h"
#include "StartUp.h"
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"
#include "forms/application.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <map>
#include <memory>
#include <set>

using content::lowerCaseCp1251;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSmileys = 0;
constexpr int kLatin = 28;
constexpr int kAboutText = 29;
constexpr int kJokes = 30;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdU16String(content::decodeCp1251(bytes));
}

bool isLatinLetter(unsigned char byte)
{
    return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
}

bool isRussianLetter(unsigned char byte)
{
    return byte >= 0xC0;
}

// The first word that has both Latin and Russian letters, or an empty string.
std::string mixedScriptWord(const std::string& line)
{
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = start;
        bool latin = false;
        bool russian = false;
        while (end < line.size() && (isLatinLetter(line[end]) || isRussianLetter(line[end]))) {
            latin |= isLatinLetter(line[end]);
            russian |= isRussianLetter(line[end]);
            ++end;
        }
        if (latin && russian)
            return line.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

// The column where the marker line's definition starts; for the smileys, their first entry's.
std::size_t definitionColumn(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const std::size_t dots = line.find(" ...");
        if (dots != std::string::npos)
            return line.find_first_not_of('.', dots + 1) + 1;
    }
    return 0;
}

std::string section(int code)
{
    return content::loadTextFile(std::string(content::sectionOfCode(code)->fileName), 1 << 20);
}

bool hasEntries(int code)
{
    return code <= kLatin;
}

// The fewest entries each section must have.
int fewestEntries(int code)
{
    static const std::set<std::string_view> shortLetters = {"Е", "Ж", "Ц", "Ч", "Ш", "Э", "Ю", "Я"};
    if (code == kSmileys)
        return 100;
    if (code == kLatin)
        return 150;
    const std::string letter = fromCp1251(content::sectionOfCode(code)->markerLine.substr(0, 1)).toStdString();
    return shortLetters.contains(letter) ? 15 : 40;
}

// The marks a definition or one of its senses may open with.
const QStringList kMarks = {u"устар."_s, u"редк."_s, u"шутл."_s, u"ирон."_s, u"пренебр."_s, u"груб."_s};

// How a definition departs from the house style, one line a departure. A definition reads:
//   [(mark)] gloss. "Examples." Также: variants. От origin. См. также Headword.
// and a word of several senses numbers them, each sense laid out so.
QStringList houseStyleProblems(const QString& definition)
{
    QStringList problems;
    if (definition.contains(u" - от "_s) || definition.startsWith(u"- от "_s))
        problems << u"the origin is written \" - от X\", not as the closing sentence \"От X.\""_s;
    if (definition.contains(QRegularExpression(u"Также(?!:)"_s)))
        problems << u"\"Также\" without its colon"_s;

    static const QRegularExpression mark(u"\\(([а-я]+\\.(?:, [а-я]+\\.)*)\\)"_s);
    for (const QRegularExpressionMatch& match : mark.globalMatch(definition)) {
        for (const QString& one : match.captured(1).split(u", "_s)) {
            if (!kMarks.contains(one))
                problems << u"(%1) is not one of the marks"_s.arg(one);
        }
    }

    // The senses, each from its number on; the first piece is all there is when none is numbered.
    static const QRegularExpression senseStart(u"(?:^|(?<=[.!?\")] ))(?=\\d\\. )"_s);
    QStringList senses = definition.split(senseStart, Qt::SkipEmptyParts);
    const bool numbered = definition.contains(QRegularExpression(u"(?:^|(?<=[.!?\")] ))\\d\\. "_s));
    if (numbered) {
        if (!senses.front().front().isDigit()) {
            if (!QRegularExpression(u"^\\([^)]*\\) $"_s).match(senses.front()).hasMatch())
                problems << u"text before the first numbered sense"_s;
            senses.removeFirst();
        }
        for (qsizetype i = 0; i < senses.size(); ++i) {
            if (!senses[i].startsWith(QString::number(i + 1) + u". "_s))
                problems << u"senses not numbered 1, 2, 3 in turn"_s;
        }
        if (senses.size() < 2)
            problems << u"one sense, numbered"_s;
    }
    static const QRegularExpression markAnywhere(u"\\((?:"_s + QStringList(kMarks).join(u'|').replace(u"."_s, u"\\."_s) + u")"_s);
    static const QRegularExpression origin(u"(?:^|(?<=[.!?\"] ))От "_s);
    static const QRegularExpression sentenceEnd(u"\\.(?:$| (?=[А-ЯA-Z0-9\"]))"_s);
    for (QString sense : senses) {
        sense.remove(QRegularExpression(u"^\\d\\. "_s));
        const QRegularExpressionMatch misplaced = markAnywhere.match(sense, 1);
        if (misplaced.hasMatch())
            problems << u"a mark inside the text: "_s + sense.mid(misplaced.capturedStart(), 30);
        // The origin closes its sense: only a "См. также" may follow it.
        for (const QRegularExpressionMatch& match : origin.globalMatch(sense)) {
            const QString rest = sense.mid(match.capturedStart());
            const QRegularExpressionMatch end = sentenceEnd.match(rest);
            const QString after = end.hasMatch() ? rest.mid(end.capturedEnd()).trimmed() : QString();
            if (!after.isEmpty() && !after.startsWith(u"См. также "_s))
                problems << u"the origin does not close its sense: "_s + rest.left(60);
        }
    }
    return problems;
}

}  // namespace

class ArchiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFile_data();
    void everyFile();
    void wordSections_data();
    void wordSections();
    void referencesAndDefinitions();
    void houseStyle();
    void enoughWordsAndJokes();

private:
    std::unique_ptr<forms::Application> application_;
    std::map<int, std::vector<content::Entry>> entries_;
};

void ArchiveTest::initTestCase()
{
    const QByteArray archive = qgetenv("TARVELIN_ARCHIVE");
    QVERIFY2(!archive.isEmpty(), "TARVELIN_ARCHIVE names the delivered archive");
    QVERIFY(QDir::setCurrent(QString::fromLocal8Bit(archive)));
    application_ = std::make_unique<forms::Application>();
    StartUp();
}

void ArchiveTest::cleanupTestCase()
{
    application_.reset();
    Mainbox = nullptr;
}

void ArchiveTest::everyFile_data()
{
    QTest::addColumn<int>("code");
    for (const content::Section& row : content::sections())
        QTest::addRow("%s", row.fileName.data()) << row.code;
}

// Bytes the view shows as they are, the marker line first, and every line within the view.
void ArchiveTest::everyFile()
{
    QFETCH(int, code);
    const content::Section& row = *content::sectionOfCode(code);
    const std::string text = section(code);

    QFile file(QString::fromLatin1(row.fileName.data(), row.fileName.size()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), text);  // CR LF throughout and no NUL: loading changes nothing

    const std::vector<std::string> lines = linesOf(text);
    QVERIFY(!lines.empty());
    QCOMPARE(lines.front(), std::string(row.markerLine));

    const forms::Memo& view = *Mainbox->Memo1;
    const QFontMetrics metrics(view.font());
    const int room = view.viewport()->width() - 2 * int(view.document()->documentMargin());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const QByteArray where = QByteArray(row.fileName.data()) + ':' + QByteArray::number(qsizetype(i + 1)) + ": " +
                                 fromCp1251(line).toUtf8();
        // No byte-order mark, no 0x98, no typographic marks, no tab: ASCII and Russian letters. The
        // dictionary writes "е" for "ё"; only the about-text names the key "Ё".
        const bool keyNamed = code == kAboutText;
        QVERIFY2(std::all_of(line.begin(), line.end(),
                             [keyNamed](char c) {
                                 const auto byte = static_cast<unsigned char>(c);
                                 return (byte >= 0x20 && byte < 0x7F) || byte >= 0xC0 || (keyNamed && byte == 0xA8);
                             }),
                 where);
        QVERIFY2(line.empty() || line.back() != ' ', where);
        const int width = metrics.horizontalAdvance(fromCp1251(line));
        QVERIFY2(width <= room, where + " (" + QByteArray::number(width) + " px, the view has " +
                                    QByteArray::number(room) + ")");
        if (i > 0)
            QVERIFY2(mixedScriptWord(line).empty(), where);
    }
}

void ArchiveTest::wordSections_data()
{
    QTest::addColumn<int>("code");
    for (const content::Section& row : content::sections()) {
        if (hasEntries(row.code))
            QTest::addRow("%s", row.fileName.data()) << row.code;
    }
}

// The entries: readable, laid out alike, in order, under their letter, and enough of them.
void ArchiveTest::wordSections()
{
    QFETCH(int, code);
    const content::Section& row = *content::sectionOfCode(code);
    const std::string text = section(code);
    std::vector<content::Entry> entries;
    try {
        entries = content::parseEntries(text);
    } catch (const content::EntryError& error) {
        QFAIL(qPrintable(QStringLiteral("%1:%2: %3").arg(row.fileName.data()).arg(error.line()).arg(error.what())));
    }
    QVERIFY(!entries.empty());

    // The definition starts in the marker line's column, or three dots after a longer headword;
    // a continued definition goes on in the same column.
    const std::vector<std::string> lines = linesOf(text);
    const std::size_t column = definitionColumn(lines);
    QVERIFY(column > 0);
    std::set<int> entryLines;
    for (const content::Entry& entry : entries)
        entryLines.insert(entry.line);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const QByteArray where = QByteArray(row.fileName.data()) + ':' + QByteArray::number(qsizetype(i + 1)) + ": " +
                                 fromCp1251(line).toUtf8();
        if (line.empty() || line.back() == ':')
            continue;
        if (line.front() == ' ') {
            QVERIFY2(line.find_first_not_of(' ') == column, where);
        } else {
            QVERIFY(entryLines.contains(int(i + 1)));
        }
    }
    for (const content::Entry& entry : entries) {
        if (entry.line == 1)
            continue;
        const std::size_t dots = std::max<std::size_t>(3, column - std::min(column, entry.headword.size() + 2));
        const std::string expected = entry.headword + ' ' + std::string(dots, '.') + ' ';
        QVERIFY2(lines[entry.line - 1].starts_with(expected), fromCp1251(lines[entry.line - 1]).toUtf8());
    }

    if (code != kSmileys) {
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const std::string& headword = entries[i].headword;
            const QByteArray where = fromCp1251(headword).toUtf8();
            if (code == kLatin) {
                const auto first = static_cast<unsigned char>(headword.front());
                QVERIFY2(isLatinLetter(first) || (first >= '0' && first <= '9'), where);
            } else {
                QVERIFY2(content::toLowerCp1251(headword.front()) == content::toLowerCp1251(row.markerLine.front()),
                         where);
            }
            if (i > 1) {
                QVERIFY2(content::alphabeticalKey(entries[i - 1].headword) <= content::alphabeticalKey(headword),
                         fromCp1251(entries[i - 1].headword).toUtf8() + " before " + where);
            }
        }
    }
    QVERIFY2(int(entries.size()) >= fewestEntries(code), QByteArray::number(qsizetype(entries.size())));
    entries_[code] = std::move(entries);
}

// Every reference leads to a headword, no headword stands twice, no definition is repeated.
void ArchiveTest::referencesAndDefinitions()
{
    QCOMPARE(int(entries_.size()), kLatin + 1);
    std::map<std::string, std::string> headwords;  // lower case, to where it stands
    std::set<std::string> asWritten;
    for (const auto& [code, entries] : entries_) {
        for (const content::Entry& entry : entries) {
            const std::string where = std::string(content::sectionOfCode(code)->fileName) + ':' +
                                      std::to_string(entry.line);
            const auto [previous, added] = headwords.emplace(lowerCaseCp1251(entry.headword), where);
            QVERIFY2(added, qPrintable(fromCp1251(entry.headword) + u' ' + QString::fromStdString(previous->second)));
            asWritten.insert(entry.headword);
        }
    }
    // A variant leads, perhaps through another variant, to an entry that explains the word.
    std::map<std::string, std::string> redirects;  // lower case
    for (const auto& [code, entries] : entries_) {
        for (const content::Entry& entry : entries) {
            if (!entry.redirect.empty())
                redirects.emplace(lowerCaseCp1251(entry.headword), lowerCaseCp1251(entry.redirect));
        }
    }
    for (const auto& [headword, target] : redirects) {
        std::string end = target;
        for (std::size_t steps = 0; redirects.contains(end); ++steps) {
            QVERIFY2(steps < redirects.size(),
                     qPrintable(fromCp1251(headword) + QStringLiteral(" goes round in a circle")));
            end = redirects.at(end);
        }
    }

    std::map<std::string, std::string> definitions;
    for (const auto& [code, entries] : entries_) {
        for (const content::Entry& entry : entries) {
            const QString where = QString::fromLatin1(content::sectionOfCode(code)->fileName.data()) + u':' +
                                  QString::number(entry.line) + u' ' + fromCp1251(entry.headword);
            // A reference names its headword as the headword stands, capital letter and all.
            for (const std::string& reference : entry.references)
                QVERIFY2(asWritten.contains(reference), qPrintable(where + QStringLiteral(" -> ") + fromCp1251(reference) +
                                                                   QStringLiteral(", which is no headword as written")));
            // Variants that only send the reader on share their "См." line, and rightly so.
            if (!entry.redirect.empty())
                continue;
            const auto [previous, added] =
                definitions.emplace(entry.definition, fromCp1251(entry.headword).toStdString());
            QVERIFY2(added, qPrintable(where + QStringLiteral(" repeats ") + QString::fromStdString(previous->second)));
        }
    }
}

// Every entry, past the first of its section (whose first line cannot change), keeps the house
// style; all departures are listed before the test fails.
void ArchiveTest::houseStyle()
{
    QCOMPARE(int(entries_.size()), kLatin + 1);
    QStringList departures;
    for (const auto& [code, entries] : entries_) {
        for (const content::Entry& entry : entries) {
            if (entry.line == 1)
                continue;
            for (const QString& problem : houseStyleProblems(fromCp1251(entry.definition)))
                departures << QString::fromLatin1(content::sectionOfCode(code)->fileName.data()) + u':' +
                                  QString::number(entry.line) + u' ' + fromCp1251(entry.headword) + u": "_s + problem;
        }
    }
    QVERIFY2(departures.isEmpty(), qPrintable(u"%1 departures from the house style:\n"_s.arg(departures.size()) +
                                              departures.mid(0, 20).join(u'\n')));
}

void ArchiveTest::enoughWordsAndJokes()
{
    QCOMPARE(int(entries_.size()), kLatin + 1);
    std::size_t words = 0;
    for (int code = 1; code <= kLatin; ++code)
        words += entries_[code].size();
    QVERIFY2(words >= 1850, QByteArray::number(qsizetype(words)));

    const std::vector<std::string> lines = linesOf(section(kJokes));
    const auto separators = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() >= 5 && line.find_first_not_of('-') == std::string::npos;
    });
    QVERIFY2(separators + 1 >= 40, QByteArray::number(qsizetype(separators + 1)));
}

QTEST_APPLESS_MAIN(ArchiveTest)
#include "archive_test.moc"
