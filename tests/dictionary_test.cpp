// The entry parser on small fixtures: what it reads, what it joins, what it refuses.
#include "content/cp1251.h"
#include "content/dictionary.h"

#include <QTest>

namespace {

// Turns a fixture written as a QString into the Windows-1251 bytes the parser reads. The result of
// encodeCp1251 is unwrapped with value() and never checked, so every fixture must have a
// Windows-1251 form.
std::string cp1251(const QString& text)
{
    return content::encodeCp1251(text.toStdU16String()).value();
}

// Turns the parser's Windows-1251 bytes back into a QString so that they can be compared with the
// expected rows.
QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdU16String(content::decodeCp1251(bytes));
}

// An entry in one line: headword | definition | references joined by ";" | redirect.
QString describe(const content::Entry& entry)
{
    // Each field is decoded on its own. An entry with no references and no redirect therefore ends
    // in "||", as in "Баг|Ошибка в программе - от bug.||".
    QStringList references;
    for (const std::string& reference : entry.references)
        references << fromCp1251(reference);
    // The four fields are split again on '|' in entries(), which works only while no fixture field
    // contains a '|'.
    return fromCp1251(entry.headword) + u'|' + fromCp1251(entry.definition) + u'|' + references.join(u';') + u'|'
        + fromCp1251(entry.redirect);
}

} // namespace

class DictionaryTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each slot once for every row that the _data slot of the same name adds.
    void entries_data();
    void entries();
    void unreadableLines_data();
    void unreadableLines();
    void alphabeticalOrder();
};

// For each row: the source text, each entry described and with its references sorted, and the
// 1-based line on which each entry starts.
void DictionaryTest::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("lines");

    // The run of dots and the spaces around it separate the headword from the definition, and
    // neither is kept.
    QTest::newRow("one line") << "Баг ........ Ошибка в программе - от bug."
                              << QStringList { "Баг|Ошибка в программе - от bug.||" } << QList<int> { 1 };
    // The continuation's leading spaces are dropped. Because the first line ends in a hyphen glued
    // to a word, the two parts join with no space: "видео-" + "файл" gives "видео-файл".
    QTest::newRow("continued, broken at a word's hyphen")
        << "Авишник ..... Файл *.avi - видео-\r\n              файл для Windows."
        << QStringList { "Авишник|Файл *.avi - видео-файл для Windows.||" } << QList<int> { 1 };
    // Here the line ends in " -" between words, so the join keeps one space. The third line starts
    // a new entry, so the start lines are 1 and 3.
    QTest::newRow("continued after a dash between words")
        << "Асм ... Язык ассемблера -\r\n        от asm.\r\nАська ... ICQ."
        << QStringList { "Асм|Язык ассемблера - от asm.||", "Аська|ICQ.||" } << QList<int> { 1, 3 };
    // When the whole definition is a "См." reference, its target is both the single reference and
    // the redirect.
    QTest::newRow("a variant that only refers")
        << "Жать батоны ............ См. Батон." << QStringList { "Жать батоны|См. Батон.|Батон|Батон" }
        << QList<int> { 1 };
    // Three references come from one definition: after "То же, что и", after "см. также" and after
    // "См.". The rest of the definition is more than a reference, so there is no redirect.
    QTest::newRow("references inside a definition")
        << "Хацкер ... То же, что и кулхацкер, но грубее (см. также Ламер). См. 2 или 4."
        << QStringList { "Хацкер|То же, что и кулхацкер, но грубее (см. также Ламер). См. 2 или 4.|2 или "
                         "4;Ламер;кулхацкер|" }
        << QList<int> { 1 };
    // The reference stops before " - от", which introduces an origin, so only "твинк" is taken.
    QTest::newRow("a reference followed by an origin") << "Альт ... То же, что твинк - от alt."
                                                     << QStringList{"Альт|То же, что твинк - от alt.|твинк|"} << QList<int>{1};
    // "Усм." contains the letters of "См." inside a word, and no reference is made from it.
    QTest::newRow("a word that merely contains the letters")
        << "Исмаил ... Усм. Космос." << QStringList { "Исмаил|Усм. Космос.||" } << QList<int> { 1 };
    // The dots inside the definition are not taken as a second separator.
    QTest::newRow("two spaces before the dots, dots inside the definition")
        << "Обезьяна  ....... Символ \"@\"... и только." << QStringList { "Обезьяна|Символ \"@\"... и только.||" }
        << QList<int> { 1 };
    QTest::newRow("headings and blank lines, LF line ends")
        << "Стандаpтные:\n:-) .... Улыбка.\n\nНеобычные:\n%) ..... В глазах рябит.\n"
        << QStringList { ":-)|Улыбка.||", "%)|В глазах рябит.||" } << QList<int> { 2, 5 };
    QTest::newRow("a headword with spaces and digits")
        << "2 или 4 ....... Тебе, для тебя." << QStringList { "2 или 4|Тебе, для тебя.||" } << QList<int> { 1 };
}

// Parses the row's text, describes every entry, and compares both the descriptions and the start
// lines with the row.
void DictionaryTest::entries()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, lines);
    const std::vector<content::Entry> entries = content::parseEntries(cp1251(text));
    QStringList described;
    QList<int> at;
    for (const content::Entry& entry : entries) {
        described << describe(entry);
        at << entry.line;
    }
    // References in the order the phrases are searched for, which is not the order in the text.
    for (QString& line : described) {
        // fields[2] is the reference list. SkipEmptyParts keeps an empty list empty instead of
        // turning it into one empty string.
        QStringList fields = line.split(u'|');
        QStringList references = fields[2].split(u';', Qt::SkipEmptyParts);
        references.sort();
        fields[2] = references.join(u';');
        line = fields.join(u'|');
    }
    // Both the descriptions and their order must match.
    QCOMPARE(described, expected);
    QCOMPARE(at, lines);
}

// Each row holds text that parseEntries must refuse, and the 1-based line that the EntryError must
// name.
void DictionaryTest::unreadableLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("continuation before any entry") << "   текст" << 1;
    QTest::newRow("continuation after a blank line") << "Баг ... Ошибка.\r\n\r\n    еще" << 3;
    QTest::newRow("plain text among entries") << "Баг ... Ошибка.\r\nВинт ... Диск.\r\nпросто текст" << 3;
    // Three dots make a separator elsewhere in these fixtures, but two are refused.
    QTest::newRow("two dots are not a run") << "Баг .. Ошибка." << 1;
    QTest::newRow("no space after the dots") << "Баг ....Ошибка." << 1;
    QTest::newRow("nothing after the dots") << "Баг ... " << 1;
}

// Passes only if parseEntries throws EntryError. A normal return hits QFAIL, and any other
// exception type escapes the slot and fails the test.
void DictionaryTest::unreadableLines()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    try {
        content::parseEntries(cp1251(text));
        QFAIL("the text was read");
    } catch (const content::EntryError& error) {
        QCOMPARE(error.line(), line);
    }
}

// The keys are compared as byte strings with std::string's operator<.
void DictionaryTest::alphabeticalOrder()
{
    // Each headword before the next: digits, then Latin letters, then Russian ones; case,
    // spaces and punctuation do not count.
    const QStringList ordered = { "0day", "2 или 4", "AFK", "brb", "LOL", "Баг", "багрепорт", "Е-мейл", "Емеля", "Жаба",
        "Жать батоны", "К-root-ой", "Кодить", "Юзер", "Я" };
    // Only neighbouring pairs are checked. Because the comparison is a strict order, that is
    // enough to prove the whole list. The failure message names the pair that is out of order.
    for (qsizetype i = 1; i < ordered.size(); ++i) {
        const std::string before = content::alphabeticalKey(cp1251(ordered[i - 1]));
        const std::string after = content::alphabeticalKey(cp1251(ordered[i]));
        QVERIFY2(before < after, qPrintable(ordered[i - 1] + u' ' + ordered[i]));
    }
    // The dots and the case differ while the letters are the same, so the two keys must be equal.
    QCOMPARE(content::alphabeticalKey(cp1251("Х.З.")), content::alphabeticalKey(cp1251("хз")));
}

QTEST_APPLESS_MAIN(DictionaryTest)
#include "dictionary_test.moc"
