// The StarDict edition: its files on small fixtures, the exporter's way with bad input, and the
// built edition as a real client, sdcv, reads it.
#include "bounded.h"
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"
#include "exporter.h"
#include "stardict/edition.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Reads the four bytes starting at at as one unsigned number, most significant byte first, so the
// caller must leave four bytes there; the bytes 00 00 01 02 give 1·256 + 2 = 258.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The words of an .idx, in file order, each with where its article lies.
QList<std::pair<QString, std::pair<std::uint32_t, std::uint32_t>>> indexOf(const std::string& idx)
{
    QList<std::pair<QString, std::pair<std::uint32_t, std::uint32_t>>> words;
    // Each .idx record is the word's bytes, a NUL, then two big-endian numbers: the article's
    // offset and its size in the .dict. The next record therefore starts 9 bytes past the NUL; for
    // "ab" the NUL is at 2, the offset at 3..6, the size at 7..10 and the next word at 11.
    for (std::size_t at = 0; at < idx.size();) {
        const std::size_t end = idx.find('\0', at);
        words.append({QString::fromStdString(idx.substr(at, end - at)), {bigEndian(idx, end + 1), bigEndian(idx, end + 5)}});
        at = end + 9;
    }
    return words;
}

// The .idx as "word=article" and the .syn as "word>word of its article", in file order.
QStringList readIndex(const stardict::Edition& edition)
{
    const auto words = indexOf(edition.idx);
    QStringList index;
    for (const auto& [word, article] : words)
        index << word + u'=' + QString::fromStdString(edition.dict.substr(article.first, article.second));
    // Each .syn record is a word, a NUL and one big-endian number, which is the position of its
    // article's word in .idx order, so records are 5 bytes past the NUL. A position outside the
    // index gives QList::value's empty default, which shows up as "word>" with nothing after it.
    for (std::size_t at = 0; at < edition.syn.size();) {
        const std::size_t end = edition.syn.find('\0', at);
        index << QString::fromStdString(edition.syn.substr(at, end - at)) + u'>' +
                     words.value(qsizetype(bigEndian(edition.syn, end + 1))).first;
        at = end + 5;
    }
    return index;
}

// The edition of one section read back as readIndex does, built in a child process that must
// answer within seconds, so that references followed round a circle fail the row instead of
// hanging it; or "export error: " and the exporter's message.
QStringList indexWithinSeconds(const QString& section)
{
    constexpr int kSeconds = 5;
    // The whole index goes back from the bounded call as one newline-joined string and is split
    // again below. The exporter's error is caught inside the call, so a bad section still comes
    // back as an answer rather than as no answer.
    const auto answer = bounded::answerWithin(kSeconds, [&] {
        try {
            return readIndex(stardict::buildEdition({{"00001.Z", cp1251(section)}}, {})).join(u'\n').toStdString();
        } catch (const stardict::ExportError& error) {
            return std::string("export error: ") + error.what();
        }
    });
    if (!answer)
        return {QStringLiteral("no answer within %1 s: the references are followed for ever").arg(kSeconds)};
    return QString::fromStdString(*answer).split(u'\n');
}

// What lands in a folder, in the order the kernel reports it: "moved NAME" for a file renamed
// into it, "written NAME" for one written in place.
class FolderWatch {
public:
    // With IN_NONBLOCK, read() in events() returns -1 once the queue is drained instead of
    // blocking, and that ends its loop. A failed init leaves watches_ negative, which isValid()
    // reports. The result of inotify_add_watch is not checked.
    explicit FolderWatch(const QString& folder) : watches_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (watches_ >= 0)
            ::inotify_add_watch(watches_, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch()
    {
        if (watches_ >= 0)
            ::close(watches_);
    }
    bool isValid() const { return watches_ >= 0; }

    QStringList events()
    {
        QStringList seen;
        // The buffer is aligned for inotify_event so that the casts below read whole, aligned
        // headers.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(watches_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the watched folder itself carry no name (len 0), and they are
                // skipped.
                if (event->len > 0)
                    seen << QLatin1String(event->mask & IN_MOVED_TO ? "moved " : "written ") + QString::fromLocal8Bit(event->name);
                // Each record is the fixed header followed by len bytes of NUL-padded name, so
                // this step lands on the next header.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    int watches_;
};

}  // namespace

class StardictTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void edition_data();
    void edition();
    void badEntriesStopTheExport_data();
    void badEntriesStopTheExport();
    void exporterWritesWholeFilesOrNone();
    void linksInTheBuiltEdition();
    void sdcvLooksUp_data();
    void sdcvLooksUp();
    void sdcvFindsEveryHeadword();

private:
    // sdcv's answers as (word, definition) pairs, one list per query, as a user's look-ups give them.
    QList<QList<QPair<QString, QString>>> lookUp(const QStringList& words);

    // Holds the edition copy, sdcv's home and cache folders, and the exporter's archive and output
    // folders; all of it goes away with the test object.
    QTemporaryDir scratch_;
    QString edition_;
    std::vector<content::Entry> entries_;  // the delivered archive's, read once
};

void StardictTest::initTestCase()
{
    QVERIFY(scratch_.isValid());
    // sdcv writes its index cache beside the files when it may, and under the home folder.
    edition_ = scratch_.filePath(QStringLiteral("edition"));
    // The four built files are copied here, so that sdcv's cache files land in the scratch folder
    // rather than beside the build's output.
    QVERIFY(QDir().mkpath(edition_));
    const QDir built(QString::fromLocal8Bit(qgetenv("TARVELIN_STARDICT_EDITION")));
    for (const char* name : {"tarvelin.ifo", "tarvelin.idx", "tarvelin.dict.dz", "tarvelin.syn"})
        QVERIFY2(QFile::copy(built.filePath(QLatin1String(name)), edition_ + u'/' + QLatin1String(name)), name);
    entries_ = archiveEntries();
}

void StardictTest::edition_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("index");
    // Each expected list gives the .idx entries as "word=article" in file order, followed by the
    // .syn entries as "word>headword".
    QTest::newRow("a headword with a space") << "Жать батоны ... Давить на кнопки."
                                             << QStringList{"Жать батоны=Давить на кнопки."};
    // ASCII letters fold to lower case; Russian capitals stay before all small Russian letters.
    QTest::newRow("Latin and Russian neighbours")
        << "Ява ... Java.\r\nzip ... Архив.\r\nапгрейд ... Обновка.\r\nApt ... Пакеты.\r\n2 или 4 ... Тебе.\r\nLOL ... Смешно.\r\n"
           "lol ... Смеюсь.\r\nЮзер ... Пользователь."
        << QStringList{"2 или 4=Тебе.", "Apt=Пакеты.", "LOL=Смешно.", "lol=Смеюсь.", "zip=Архив.",
                       "Юзер=Пользователь.", "Ява=Java.", "апгрейд=Обновка."};
    // Indented lines continue the definition and are joined with one space, except after a
    // trailing hyphen: "видео-" and "драйверы." become "видео-драйверы.".
    QTest::newRow("a definition over several lines")
        << "Асм ... Язык ассемблера -\r\n        от asm. Пишут на нем\r\n        видео-\r\n        драйверы."
        << QStringList{"Асм=Язык ассемблера - от asm. Пишут на нем видео-драйверы."};
    // A definition that is only "См. X" becomes a synonym of the article the chain ends at, and
    // the target is matched regardless of case ("емеля" finds "Емеля"). "См. Мыло" inside a longer
    // definition, as in Баг, stays an article with a link.
    QTest::newRow("variants, and a variant of a variant")
        << "Мыло ... Электронная почта.\r\nЕмеля ... См. Мыло.\r\nМейл ... См. емеля.\r\nБаг ... Ошибка. См. Мыло."
        << QStringList{"Баг=Ошибка. См. <kref>Мыло</kref>.", "Мыло=Электронная почта.", "Емеля>Мыло", "Мейл>Мыло"};
    // XDXF is XML: the text's own markup characters are escaped, each reference is a link.
    QTest::newRow("references as links, smileys escaped")
        << "<:-) ... Дурак & Ко. См. также Хацкер, >_<.\r\nКулхацкер ... Взломщик.\r\nХацкер ... То же, что и кулхацкер - от "
           "hacker. См. Емеля (почта).\r\nЕмеля ... См. Кулхацкер."
        << QStringList{"<:-)=Дурак &amp; Ко. См. также <kref>Хацкер</kref>, &gt;_&lt;.", "Кулхацкер=Взломщик.",
                       "Хацкер=То же, что и <kref>кулхацкер</kref> - от hacker. См. <kref>Емеля</kref> (почта).",
                       "Емеля>Кулхацкер"};
    // Every step of Мэйл → Мейл → Емеля → Ящик → Мыло resolves to Мыло, the only entry with a real
    // definition, whatever the order of the lines.
    QTest::newRow("a chain of variants to its end")
        << "Мэйл ... См. Мейл.\r\nМыло ... Электронная почта.\r\nМейл ... См. Емеля.\r\nЕмеля ... См. Ящик.\r\n"
           "Ящик ... См. Мыло."
        << QStringList{"Мыло=Электронная почта.", "Емеля>Мыло", "Мейл>Мыло", "Мэйл>Мыло", "Ящик>Мыло"};
    // Clients search the synonyms as they search the index: ASCII case folded first.
    QTest::newRow("synonyms in the clients' order")
        << "Смех ... Хохот.\r\nLOL ... См. Смех.\r\nafk ... См. Смех.\r\nRotfl ... См. Смех.\r\nlol ... См. Смех."
        << QStringList{"Смех=Хохот.", "afk>Смех", "LOL>Смех", "lol>Смех", "Rotfl>Смех"};
}

void StardictTest::edition()
{
    QFETCH(QString, section);
    QFETCH(QStringList, index);
    // The first build is bounded in time. QVERIFY2 returns on failure, so a section whose
    // references loop never reaches the unbounded build on the next line.
    const QStringList built = indexWithinSeconds(section);
    QVERIFY2(built == index, qPrintable(QStringLiteral("built: ") + built.join(QStringLiteral(" | ")) +
                                        QStringLiteral("\n   expected: ") + index.join(QStringLiteral(" | "))));
    const stardict::Edition edition = stardict::buildEdition({{"00001.Z", cp1251(section)}}, {});
    // Each key is searched with a newline on both sides, so "wordcount=1" cannot match inside
    // "synwordcount=1" or "wordcount=12".
    QVERIFY(edition.ifo.find("\nidxfilesize=" + std::to_string(edition.idx.size()) + '\n') != std::string::npos);
    QVERIFY(edition.ifo.find("\nwordcount=" + std::to_string(edition.wordCount) + '\n') != std::string::npos);
    QVERIFY(edition.ifo.find("\nsynwordcount=" + std::to_string(edition.synonymCount) + '\n') != std::string::npos);
}

void StardictTest::badEntriesStopTheExport_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("message");
    // Messages start with file name and line number. startsWith is used, so rows whose message
    // ends at ": " check only where the error is placed.
    QTest::newRow("a variant of nothing") << "Мыло ... Почта.\r\nЕмеля ... См. Мейл."
                                          << "00001.Z:2: \"Емеля\" refers to \"Мейл\", which no entry has";
    QTest::newRow("variants in a circle") << "Емеля ... См. Мейл.\r\nМейл ... См. Емеля." << "00001.Z:1: ";
    QTest::newRow("a chain into a circle")
        << "Мыло ... См. Мейл.\r\nЕмеля ... См. Мейл.\r\nМейл ... См. Мэйл.\r\nМэйл ... См. Емеля." << "00001.Z:1: ";
    // The second line has no " ... " between a headword and a definition.
    QTest::newRow("an unreadable line") << "Мыло ... Почта.\r\nпросто текст" << "00001.Z:2: ";
    QTest::newRow("a reference to nothing in a definition")
        << "Мыло ... Почта.\r\nБаг ... Ошибка. См. также Фича." << "00001.Z:2: \"Баг\" refers to \"Фича\", which no entry has";
}

void StardictTest::badEntriesStopTheExport()
{
    QFETCH(QString, section);
    QFETCH(QString, message);
    const QString answer = indexWithinSeconds(section).join(u'\n');
    QVERIFY2(answer.startsWith(QStringLiteral("export error: ") + message), qPrintable(answer));
}

// The same archive gives the same bytes; a bad archive leaves the last edition as it was. The
// .ifo, which a client opens first, is moved into place last, so that a new .ifo never comes
// with the old index and articles.
void StardictTest::exporterWritesWholeFilesOrNone()
{
    const QString program = QString::fromLocal8Bit(qgetenv("TARVELIN_STARDICT_PROGRAM"));
    const QString archive = scratch_.filePath(QStringLiteral("archive"));
    QVERIFY(copyArchive(archivePath(), archive));
    // runExporter gives back the exit status first and the message second, as the uses below read
    // them.
    const auto run = [&](const QString& output) { return runExporter(program, {archive, output}); };
    const QStringList names = {"tarvelin.dict.dz", "tarvelin.idx", "tarvelin.ifo", "tarvelin.syn"};
    const QString first = scratch_.filePath(QStringLiteral("first"));
    const QString second = scratch_.filePath(QStringLiteral("second"));
    // The first run creates the folder. The watch starts only after it, so the events come from a
    // run that replaces existing files.
    QCOMPARE(run(first).first, 0);
    FolderWatch landing(first);
    QVERIFY(landing.isValid());
    QCOMPARE(run(first).first, 0);
    const QStringList landed = landing.events();
    // Exactly four events, all renames and the .ifo last, means that no file was written in place
    // in the output folder.
    QVERIFY2(landed.size() == 4 && landed.last() == QStringLiteral("moved tarvelin.ifo") &&
                 std::all_of(landed.begin(), landed.end(), [](const QString& event) { return event.startsWith(u"moved "); }),
             qPrintable(QStringLiteral("the files came in as: ") + landed.join(QStringLiteral(", "))));
    QCOMPARE(run(second).first, 0);
    // Hidden entries are listed as well, so a temporary file left behind under a dot name would
    // break the comparison with the four names. The names are given in the name order that the
    // listing returns.
    QCOMPARE(QDir(second).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
    for (const QString& name : names) {
        QFile one(first + u'/' + name);
        QFile other(second + u'/' + name);
        QVERIFY(one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
        // Runs into two different folders must give identical bytes, so the output may depend on
        // neither the folder nor the time of the run.
        QVERIFY2(one.readAll() == other.readAll(), qPrintable(name));
    }

    QFile broken(archive + QStringLiteral("/00010.Z"));
    QVERIFY(broken.open(QIODevice::Append));
    // A continuation after a blank line is input the exporter must refuse; the check below expects
    // status 1 and a message naming 00010.Z.
    broken.write("\r\n    a continuation\r\n\r\n    after a blank line\r\n");
    broken.close();
    // The .ifo is read before the failing run, so the comparison below shows that the refused
    // export left it untouched.
    const QByteArray before = [&] {
        QFile ifo(second + QStringLiteral("/tarvelin.ifo"));
        return ifo.open(QIODevice::ReadOnly) ? ifo.readAll() : QByteArray();
    }();
    const auto [status, message] = run(second);
    QCOMPARE(status, 1);
    QVERIFY2(message.contains(QStringLiteral("00010.Z:")), qPrintable(message));
    QCOMPARE(QDir(second).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
    QFile ifo(second + QStringLiteral("/tarvelin.ifo"));
    QVERIFY(ifo.open(QIODevice::ReadOnly));
    QCOMPARE(ifo.readAll(), before);

    // A missing section file must also fail, and the new output folder must receive no file.
    QVERIFY(QFile::remove(archive + QStringLiteral("/00011.Z")));
    const auto [missingStatus, missingMessage] = run(scratch_.filePath(QStringLiteral("third")));
    QCOMPARE(missingStatus, 1);
    QVERIFY2(missingMessage.contains(QStringLiteral("00011.Z")), qPrintable(missingMessage));
    QVERIFY(QDir(scratch_.filePath(QStringLiteral("third"))).isEmpty());
}

// Every article of the built edition reads as its entry in the archive once its markup is taken out;
// each reference of the entry is a link, to a headword the edition holds.
void StardictTest::linksInTheBuiltEdition()
{
    QFile idx(edition_ + QStringLiteral("/tarvelin.idx"));
    QFile syn(edition_ + QStringLiteral("/tarvelin.syn"));
    QVERIFY(idx.open(QIODevice::ReadOnly) && syn.open(QIODevice::ReadOnly));
    const auto index = indexOf(idx.readAll().toStdString());
    QProcess gzip;
    // The .dict.dz is in gzip format, so gzip -dc gives the plain articles that the .idx offsets
    // point into.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), edition_ + QStringLiteral("/tarvelin.dict.dz")});
    QVERIFY(gzip.waitForFinished(30000) && gzip.exitCode() == 0);
    const QByteArray articles = gzip.readAllStandardOutput();

    // Links are compared in lower case, because a reference may be written in a different case
    // from its headword, as "кулхацкер" is for Хацкер.
    QSet<QString> headwords;  // lower case
    for (const auto& word : index)
        headwords << word.first.toLower();
    const QByteArray synonyms = syn.readAll();
    // The same 5-bytes-past-the-NUL stepping as the .syn records in readIndex; only the words are
    // kept here.
    for (qsizetype at = 0; at < synonyms.size();) {
        const qsizetype end = synonyms.indexOf('\0', at);
        headwords << QString::fromUtf8(synonyms.mid(at, end - at)).toLower();
        at = end + 5;
    }
    std::map<QString, const content::Entry*> entryOf;
    // emplace keeps the first entry for a repeated headword.
    for (const content::Entry& entry : entries_)
        entryOf.emplace(utf8(entry.headword), &entry);

    static const QRegularExpression link(QStringLiteral("<kref>([^<]*)</kref>"));
    // Matches any & that does not begin &lt;, &gt; or &amp;, and any raw < or >. Once the link
    // tags are removed, any such match is unescaped markup.
    static const QRegularExpression entity(QStringLiteral("&(?!(lt|gt|amp);)|[<>]"));
    qsizetype links = 0;
    for (const auto& [word, place] : index) {
        const QString text = QString::fromUtf8(articles.mid(place.first, place.second));
        const auto entry = entryOf.find(word);
        QVERIFY2(entry != entryOf.end(), qPrintable(word));
        QStringList targets;
        for (auto match = link.globalMatch(text); match.hasNext();)
            targets << match.next().captured(1);
        // Each reference that the archive's entry records must appear as exactly one link.
        QCOMPARE(targets.size(), qsizetype(entry->second->references.size()));
        for (const QString& target : targets) {
            QVERIFY2(headwords.contains(target.toLower()), qPrintable(word + QStringLiteral(" -> ") + target));
            QVERIFY2(!target.contains(u'&'), qPrintable(target));
        }
        links += targets.size();
        QString plain = text;
        plain.remove(QStringLiteral("<kref>")).remove(QStringLiteral("</kref>"));
        QVERIFY2(!entity.match(plain).hasMatch(), qPrintable(word + QStringLiteral(": ") + text));
        plain.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // &amp; is undone last, so "&amp;lt;" becomes "&lt;", as the text was written, rather than
        // "<".
        plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QCOMPARE(plain, utf8(entry->second->definition));
    }
    QVERIFY(links > 0);
}

QList<QList<QPair<QString, QString>>> StardictTest::lookUp(const QStringList& words)
{
    QProcess sdcv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CACHE_HOME point into the scratch folder, so sdcv's caches stay there. A UTF-8
    // locale makes it read the arguments and write its answers as UTF-8.
    environment.insert(QStringLiteral("HOME"), scratch_.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    sdcv.setProcessEnvironment(environment);
    QStringList arguments = {QStringLiteral("--non-interactive"), QStringLiteral("--json-output"),
                             QStringLiteral("--only-data-dir"), QStringLiteral("--data-dir"), edition_};
    // "--" keeps a smiley such as "-_-" from being read as an option; it is then looked up too.
    const bool separated =
        std::any_of(words.begin(), words.end(), [](const QString& word) { return word.startsWith(u'-'); });
    if (separated)
        arguments << QStringLiteral("--");
    sdcv.start(QStringLiteral("sdcv"), arguments + words);
    // On a time-out the list is empty, so the callers' checks on the number of answers fail.
    if (!sdcv.waitForFinished(30000)) {
        qWarning("sdcv did not answer within 30 s");
        return {};
    }
    QList<QList<QPair<QString, QString>>> answers;
    // With --json-output each query answers on one line as a JSON array. A line that does not
    // parse gives an empty array and so an empty answer.
    for (const QByteArray& line : sdcv.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QList<QPair<QString, QString>> found;
        for (const QJsonValue& result : QJsonDocument::fromJson(line).array()) {
            const QJsonObject object = result.toObject();
            found.append({object[QStringLiteral("word")].toString(), object[QStringLiteral("definition")].toString().trimmed()});
        }
        answers.append(found);
    }
    // The first line is the answer to "--" itself, so dropping it leaves one answer per word, in
    // query order.
    if (separated && !answers.isEmpty())
        answers.removeFirst();
    return answers;
}

void StardictTest::sdcvLooksUp_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("headword");  // whose definition sdcv prints first; empty for none
    // The data function does not read the edition, so these placeholders are replaced in the test
    // by the first and last words of the built .idx.
    const QString first = QStringLiteral("(first)");
    const QString last = QStringLiteral("(last)");
    QTest::newRow("letter А") << "Авишник" << "Авишник";
    QTest::newRow("letter М") << "МГц" << "МГц";
    QTest::newRow("letter Я") << "Ява" << "Ява";
    QTest::newRow("first of the index") << first << first;
    QTest::newRow("last of the index") << last << last;
    QTest::newRow("Latin") << "R00t" << "R00t";
    QTest::newRow("smiley") << ":-)" << ":-)";
    // The query is a synonym, and sdcv answers it with the article of the headword it points to.
    QTest::newRow("variant through the synonyms") << "Жать батоны" << "Батон";
    QTest::newRow("small letters for a capitalised headword") << "юзать" << "Юзать";
    QTest::newRow("not in the dictionary") << "Щщщщщщ" << "";
}

void StardictTest::sdcvLooksUp()
{
    QFETCH(QString, query);
    QFETCH(QString, headword);
    QFile idx(edition_ + QStringLiteral("/tarvelin.idx"));
    QVERIFY(idx.open(QIODevice::ReadOnly));
    const auto index = indexOf(idx.readAll().toStdString());
    QVERIFY(!index.isEmpty());
    const QString firstWord = index.front().first;
    const QString lastWord = index.back().first;
    for (QString* word : {&query, &headword}) {
        if (*word == QStringLiteral("(first)"))
            *word = firstWord;
        else if (*word == QStringLiteral("(last)"))
            *word = lastWord;
    }

    const auto answers = lookUp({query});
    // One query must give exactly one answer line.
    QCOMPARE(answers.size(), 1);
    if (headword.isEmpty()) {
        QVERIFY(answers.front().isEmpty());
        return;
    }
    QVERIFY2(!answers.front().isEmpty(), qPrintable(query));
    QString definition;
    // The last entry with this headword supplies the expected definition.
    for (const content::Entry& entry : entries_) {
        if (utf8(entry.headword) == headword)
            definition = utf8(entry.definition);
    }
    QVERIFY(!definition.isEmpty());
    // sdcv's first result must give this headword and, after trimming, the archive's definition
    // exactly.
    QCOMPARE(answers.front().front(), qMakePair(headword, definition));
}

// One look-up of every headword of the archive: each is found as it is written.
void StardictTest::sdcvFindsEveryHeadword()
{
    const std::vector<content::Entry>& entries = entries_;
    QStringList words;
    std::size_t synonyms = 0;
    for (const content::Entry& entry : entries) {
        words << utf8(entry.headword);
        // An entry with a redirect is a synonym in the edition, not a word of the .idx.
        synonyms += entry.redirect.empty() ? 0 : 1;
    }
    // sdcv reads * and ? as wildcards and a leading / or | as other kinds of search; a backslash
    // makes them plain characters, as a user would type them.
    QStringList queries;
    for (const QString& word : words) {
        QString query;
        for (const QChar c : word) {
            // Backslashes and wildcards are escaped everywhere, but / and | only in first place:
            // "/a/b" becomes "\/a/b".
            if (c == u'*' || c == u'?' || c == u'\\' || (query.isEmpty() && (c == u'/' || c == u'|')))
                query += u'\\';
            query += c;
        }
        queries << query;
    }
    const auto answers = lookUp(queries);
    // A headword starting with '-' makes lookUp add "--" and drop its answer, so the count still
    // matches the words.
    QCOMPARE(answers.size(), words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        QVERIFY2(!answers[i].isEmpty(), qPrintable(words[i]));
        const auto found = std::find_if(answers[i].begin(), answers[i].end(),
                                        [&](const auto& answer) { return answer.first == words[i]; });
        // A synonym is answered under its article's headword, so for those only a non-empty answer
        // is required.
        if (entries[std::size_t(i)].redirect.empty())
            QVERIFY2(found != answers[i].end(), qPrintable(words[i]));
    }

    QFile ifo(edition_ + QStringLiteral("/tarvelin.ifo"));
    QVERIFY(ifo.open(QIODevice::ReadOnly));
    const QByteArray info = ifo.readAll();
    // The word count is the entries less the synonyms; for example 100 entries with 7 redirects
    // give wordcount=93 and synwordcount=7.
    QVERIFY(info.contains("\nwordcount=" + QByteArray::number(qsizetype(entries.size() - synonyms)) + '\n'));
    QVERIFY(info.contains("\nsynwordcount=" + QByteArray::number(qsizetype(synonyms)) + '\n'));
}

// The tests use only files and child processes, waited on synchronously, so they need no
// application object.
QTEST_APPLESS_MAIN(StardictTest)
#include "stardict_test.moc"
