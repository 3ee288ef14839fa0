// The dictd edition: its source on small fixtures, the exporter's way with bad input, and the built
// edition served by a real dictd of the test's own, asked with dict as a user asks.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"
#include "dictd/edition.h"
#include "exporter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <map>

#include <signal.h>
#include <sys/prctl.h>

namespace {

constexpr int kSmileys = 0;
constexpr int kAboutText = 29;

const dictd::BookInfo kBook { "Словарь", "О словаре.", "1.0", "Автор", "https://www.example.org/", "CC BY-SA 4.0" };

// What a client run gave: its exit status, and its standard output and error.
struct Answer {
    int status = -1;
    QString out;
    QString err;
};

// The definitions in dict's answer (dict -f), each as its lines with dict's indent taken off.
QList<QStringList> definitionsIn(const QString& out)
{
    QList<QStringList> definitions;
    for (const QString& line : out.split(u'\n')) {
        if (line.count(u'\t') == 3)
            definitions.append(QStringList());
        else if (line.startsWith(QStringLiteral("  ")) && !definitions.isEmpty())
            definitions.last() << line.mid(2);
    }
    return definitions;
}

// dictd under timeout: a SIGTERM to timeout goes on to dictd, whichever of the two ends first.
class Server : public QProcess {
public:
    ~Server() override { stop(); }
    void stop()
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(1000);
        }
    }
};

} // namespace

class DictdTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void source();
    void badEntriesStopTheExport_data();
    void badEntriesStopTheExport();
    void exporterWritesWholeFilesOrNone();
    void defines_data();
    void defines();
    void matches_data();
    void matches();
    void showInfo();
    void everyHeadwordAnswered();
    void cleanupTestCase();

private:
    Answer dict(const QStringList& arguments);
    QString articleOf(const QString& headword) const; // the headword of the entry that explains it

    QTemporaryDir scratch_;
    QString served_; // the folder the server reads, open to its own user
    quint16 port_ = 0;
    Server server_; // ended with the test, whichever way it ends
    QDeadlineTimer budget_; // for everything the server is asked: the test fails, never hangs
    std::vector<content::Entry> entries_; // the archive's words and smileys
    std::map<QString, const content::Entry*> entryOf_; // lower case
};

void DictdTest::initTestCase()
{
    entries_ = archiveEntries();
    for (const content::Entry& entry : entries_)
        entryOf_.emplace(utf8(entry.headword).toLower(), &entry);

    // Started as root, dictd goes on as its own user: what it reads and the log it writes must be
    // open to that user, in a folder of the test's own.
    QVERIFY(scratch_.isValid());
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(scratch_.path(), open));
    served_ = scratch_.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served_));
    QVERIFY(QFile::setPermissions(served_, open));
    const QDir built(QString::fromLocal8Bit(qgetenv("TARVELIN_DICTD_EDITION")));
    for (const char* name : { "tarvelin.index", "tarvelin.dict.dz" }) {
        const QString copy = served_ + u'/' + QLatin1String(name);
        QVERIFY2(QFile::copy(built.filePath(QLatin1String(name)), copy), name);
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const QString log = served_ + QStringLiteral("/dictd.log");
    const QString pid = served_ + QStringLiteral("/dictd.pid");
    for (const QString& path : { log, pid }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther));
    }
    QFile config(served_ + QStringLiteral("/dictd.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("access { allow 127.0.0.1 }\n"
                       "database tarvelin {\n  data \"%1/tarvelin.dict.dz\"\n  index \"%1/tarvelin.index\"\n}\n")
            .arg(served_)
            .toUtf8());
    config.close();

    // A free port: the system hands one out, and it is given back just before dictd takes it.
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port_ = probe.serverPort();
    }
    // dictd in the foreground, as a child of timeout, which ends it when the test process ends
    // however it ends, and after 100 s in any case.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QStringLiteral("timeout"),
        { QStringLiteral("-k"), QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("dictd"),
            QStringLiteral("-d"), QStringLiteral("nodetach"), QStringLiteral("-c"), config.fileName(),
            QStringLiteral("-p"), QString::number(port_), QStringLiteral("--listen-to"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-L"), log, QStringLiteral("--pid-file"), pid });
    QVERIFY(server_.waitForStarted(10000));
    budget_ = QDeadlineTimer(60000);
    const QDeadlineTimer ready(20000);
    Answer databases;
    while (!ready.hasExpired() && server_.state() == QProcess::Running) {
        databases = dict({ QStringLiteral("-D") });
        if (databases.status == 0)
            break;
        QTest::qSleep(100);
    }
    QFile said(log);
    QVERIFY(said.open(QIODevice::ReadOnly));
    QVERIFY2(databases.status == 0, qPrintable(server_.readAll() + said.readAll() + databases.err));
    QVERIFY2(databases.out.contains(QStringLiteral("tarvelin   Тавремин: словарь компьютерного сленга")),
        qPrintable(databases.out));
}

Answer DictdTest::dict(const QStringList& arguments)
{
    if (server_.state() != QProcess::Running || budget_.hasExpired())
        return {};
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), scratch_.path()); // no ~/.dictrc of the user's
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral("dict"),
        QStringList { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_) }
            + arguments);
    if (!client.waitForFinished(int(std::min<qint64>(10000, budget_.remainingTime())))) {
        client.kill();
        client.waitForFinished(1000);
        return {};
    }
    return { client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1,
        QString::fromUtf8(client.readAllStandardOutput()), QString::fromUtf8(client.readAllStandardError()) };
}

QString DictdTest::articleOf(const QString& headword) const
{
    const content::Entry* entry = entryOf_.at(headword.toLower());
    for (std::size_t steps = 0; !entry->redirect.empty() && steps <= entries_.size(); ++steps)
        entry = entryOf_.at(utf8(entry->redirect).toLower());
    return utf8(entry->headword);
}

// An article under its headword and its variants, the headword as its first line; SHOW INFO's text
// before the first headword.
void DictdTest::source()
{
    const std::string section = cp1251(
        "Мыло ... Электронная почта. См.\r\n         также Спам.\r\nЕмеля ... См. Мыло.\r\nМейл ... См. емеля.\r\n"
        "Спам ... Рассылка.\r\n<:-) ... Дурак & Ко.");
    const dictd::Edition edition = dictd::buildEdition({ { "00001.Z", section } }, kBook);
    QCOMPARE(QString::fromStdString(edition.source),
        QStringLiteral("%h\nСловарь\n\nО словаре.\n\nИздание 1.0. Статей: 3, вариантов слов, отсылающих к "
                       "статьям: 2.\nАвтор: Автор, https://www.example.org/\nЛицензия: CC BY-SA 4.0\n"
                       "%h Мыло%%%Емеля%%%Мейл\nМыло\nЭлектронная почта. См. также Спам.\n"
                       "%h Спам\nСпам\nРассылка.\n%h <:-)\n<:-)\nДурак & Ко.\n"));
}

void DictdTest::badEntriesStopTheExport_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("message");
    // References to nothing, circles and unreadable lines stop it as they stop the StarDict
    // edition, through the one reading both share; exporterWritesWholeFilesOrNone runs the exporter on them.
    QTest::newRow("a headword that dictfmt reads as its mark") << "Мыло ... Почта.\r\n%h ... Смайлик."
                                                               << "00001.Z:2: ";
    QTest::newRow("a variant holding dictfmt's separator") << "Мыло ... Почта.\r\n\r\n%%%) ... См. Мыло."
                                                           << "00001.Z:3: \"%%%)\" holds a mark of dictfmt's";
}

void DictdTest::badEntriesStopTheExport()
{
    QFETCH(QString, section);
    QFETCH(QString, message);
    try {
        dictd::buildEdition({ { "00001.Z", cp1251(section) } }, kBook);
        QFAIL("the edition was built");
    } catch (const content::BookError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(message), error.what());
    }
}

// The same archive gives the same bytes; a bad archive leaves the last edition as it was.
void DictdTest::exporterWritesWholeFilesOrNone()
{
    const QString program = QString::fromLocal8Bit(qgetenv("TARVELIN_DICTD_PROGRAM"));
    const QString archive = scratch_.filePath(QStringLiteral("archive"));
    QVERIFY(copyArchive(archivePath(), archive));
    const auto run = [&](const QString& output) {
        return runExporter(program, { archive, output, QStringLiteral("1.0") });
    };
    const auto contents = [](const QString& folder) {
        QStringList files;
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile file(folder + u'/' + name);
            files << name + u'='
                    + QString::fromLatin1((file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()).toHex());
        }
        return files;
    };
    const QString first = scratch_.filePath(QStringLiteral("first"));
    const QString second = scratch_.filePath(QStringLiteral("second"));
    QCOMPARE(run(first).first, 0);
    QCOMPARE(run(second).first, 0);
    QCOMPARE(QDir(second).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "tarvelin.dict.dz", "tarvelin.index" }));
    const QStringList made = contents(second);
    QVERIFY(contents(first) == made);

    for (const auto& [file, text] :
        { std::pair { "00010.Z", "\r\n    a continuation\r\n\r\n    after a blank line\r\n" },
            std::pair { "00011.Z", "\r\nЩъщ ... Диск. См. Щщщщщ.\r\n" } }) {
        QFile broken(archive + u'/' + QLatin1String(file));
        QByteArray before;
        QVERIFY(broken.open(QIODevice::ReadWrite));
        before = broken.readAll();
        broken.write(cp1251(QString::fromUtf8(text)).c_str());
        broken.close();
        const auto [status, message] = run(second);
        QCOMPARE(status, 1);
        QVERIFY2(message.contains(QLatin1String(file) + u':'), qPrintable(message));
        QVERIFY(contents(second) == made);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(before);
        broken.close();
    }
}

void DictdTest::defines_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status"); // dict's: 0 found, 21 only near matches, 20 nothing
    QTest::addColumn<QString>("article"); // whose definition comes first, or which is offered

    // Words of the archive, whatever it holds today.
    const auto first = [&](auto take) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), take);
        return found == entries_.end() ? QString() : utf8(found->headword);
    };
    const auto russian = [](const content::Entry& entry) {
        return static_cast<unsigned char>(entry.headword.front()) >= 0xC0 && entry.redirect.empty()
            && entry.headword.find(' ') == std::string::npos && entry.headword.size() >= 5;
    };
    const QString word = first(russian);
    const QString latin = first([](const content::Entry& entry) {
        return std::isupper(static_cast<unsigned char>(entry.headword.front())) && entry.redirect.empty();
    });
    const QString variant = first([](const content::Entry& entry) { return !entry.redirect.empty(); });
    const QString phrase = first([](const content::Entry& entry) {
        return entry.headword.find(' ') != std::string::npos && entry.redirect.empty();
    });
    const std::string smileys = loadSection(kSmileys);
    QString smiley;
    for (const content::Entry& entry : content::parseEntries(smileys)) {
        if (entry.headword.find_first_of("<>&") != std::string::npos) {
            smiley = utf8(entry.headword);
            break;
        }
    }
    QVERIFY(!word.isEmpty() && !latin.isEmpty() && !variant.isEmpty() && !phrase.isEmpty() && !smiley.isEmpty());
    // One letter doubled: near enough for dictd's default strategy, and no headword.
    const QString typo = word.left(2) + word.at(1) + word.mid(2);

    QTest::newRow("exact") << word << 0 << word;
    QTest::newRow("small letters") << word.toLower() << 0 << word;
    QTest::newRow("capital letters") << word.toUpper() << 0 << word;
    QTest::newRow("Latin, small letters") << latin.toLower() << 0 << latin;
    QTest::newRow("words and a space") << phrase << 0 << phrase;
    QTest::newRow("a variant answers with its article") << variant << 0 << articleOf(variant);
    QTest::newRow("a smiley of markup characters") << smiley << 0 << smiley;
    QTest::newRow("a typo: the default strategy offers the word") << typo << 21 << word;
    QTest::newRow("not in the dictionary") << "Щщщщщщ" << 20 << "";
}

// A definition as a reader reads it: the headword, then the definition in one paragraph.
void DictdTest::defines()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, article);
    const Answer answer
        = dict({ QStringLiteral("-f"), QStringLiteral("-d"), QStringLiteral("tarvelin"), QStringLiteral("--"), query });
    QVERIFY2(answer.status == status, qPrintable(QString::number(answer.status) + u' ' + answer.out + answer.err));
    if (status == 20) {
        QVERIFY(definitionsIn(answer.out).isEmpty());
    } else if (status == 21) {
        QVERIFY2(answer.err.contains(QStringLiteral("perhaps you mean")) && answer.err.contains(article),
            qPrintable(answer.err));
    } else {
        const auto definitions = definitionsIn(answer.out);
        QVERIFY2(!definitions.isEmpty(), qPrintable(answer.out));
        const content::Entry* entry = entryOf_.at(article.toLower());
        QCOMPARE(definitions.front(), QStringList({ utf8(entry->headword), utf8(entry->definition) }));
    }
}

void DictdTest::matches_data()
{
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // every headword and variant that answers, as written

    // The first three letters of the archive's first Russian headword, and three from the middle of
    // its longest; what answers is counted from the archive itself.
    QString prefix;
    QString longest;
    for (const content::Entry& entry : entries_) {
        const QString headword = utf8(entry.headword);
        if (prefix.isEmpty() && static_cast<unsigned char>(entry.headword.front()) >= 0xC0 && headword.size() >= 3)
            prefix = headword.left(3).toLower();
        if (headword.size() > longest.size() && static_cast<unsigned char>(entry.headword.front()) >= 0xC0)
            longest = headword;
    }
    const QString middle = longest.mid(longest.size() / 2 - 1, 3).toLower();
    for (const auto& [strategy, query] :
        { std::pair { QStringLiteral("prefix"), prefix }, std::pair { QStringLiteral("substring"), middle } }) {
        QStringList expected;
        for (const content::Entry& entry : entries_) {
            const QString headword = utf8(entry.headword).toLower();
            if (strategy == QStringLiteral("prefix") ? headword.startsWith(query) : headword.contains(query))
                expected << utf8(entry.headword);
        }
        expected.sort();
        QVERIFY(!expected.isEmpty());
        QTest::newRow(qPrintable(strategy + u' ' + query)) << strategy << query << expected;
    }
}

void DictdTest::matches()
{
    QFETCH(QString, strategy);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    const Answer answer = dict({ QStringLiteral("-f"), QStringLiteral("-d"), QStringLiteral("tarvelin"),
        QStringLiteral("-m"), QStringLiteral("-s"), strategy, QStringLiteral("--"), query });
    QCOMPARE(answer.status, 0);
    QStringList found;
    for (const QString& line : answer.out.split(u'\n', Qt::SkipEmptyParts))
        found << line.section(u'\t', 3);
    found.sort();
    QCOMPARE(found, expected);
}

// SHOW INFO: the about-text's first paragraph, the edition, the counts and the licence.
void DictdTest::showInfo()
{
    const Answer answer = dict({ QStringLiteral("-i"), QStringLiteral("tarvelin") });
    QCOMPARE(answer.status, 0);
    const auto variants = std::count_if(
        entries_.begin(), entries_.end(), [](const content::Entry& entry) { return !entry.redirect.empty(); });
    const QString about = utf8(content::firstParagraph(loadSection(kAboutText)));
    QString text = answer.out;
    text.replace(QStringLiteral("\n  "), QStringLiteral("\n"));
    for (const QString& expected :
        { about, QStringLiteral("Издание %1.").arg(QString::fromLocal8Bit(qgetenv("TARVELIN_VERSION"))),
            QStringLiteral("Статей: %1, вариантов слов, отсылающих к статьям: %2.")
                .arg(qsizetype(entries_.size()) - variants)
                .arg(variants),
            QStringLiteral("Лицензия: CC BY-SA 4.0") })
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + text));
}

// Connections ask for every headword and variant of the archive as written, each sending its
// commands at once as DICT allows: each answers with the article that explains it. (dict asks for
// one word at a time and waits, some 40 ms a word; a server closes a connection after 2000 queries
// by default, so the words go in batches below that.)
void DictdTest::everyHeadwordAnswered()
{
    constexpr qsizetype kBatch = 1000;
    QStringList words;
    for (const content::Entry& entry : entries_)
        words << utf8(entry.headword);
    for (qsizetype first = 0; first < words.size(); first += kBatch) {
        const QStringList batch = words.mid(first, kBatch);
        QByteArray request = "CLIENT dictd_test\r\n";
        for (const QString& word : batch) {
            const QChar quote = word.contains(u'"') ? u'\'' : u'"';
            QVERIFY2(!word.contains(quote), qPrintable(word));
            request += "DEFINE tarvelin " + QString(quote + word + quote).toUtf8() + "\r\n";
        }
        request += "QUIT\r\n";
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QByteArray reply;
        const QDeadlineTimer deadline(std::min<qint64>(30000, budget_.remainingTime()));
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            reply += socket.readAll();
        }
        reply += socket.readAll();
        QVERIFY2(!deadline.hasExpired(), "the server did not end the connection in time");

        // Per command: 552, or 150, each definition as 151 and its text up to ".", then 250.
        const QList<QByteArray> lines = reply.split('\n');
        qsizetype at = 2; // after the greeting and the answer to CLIENT
        for (const QString& word : batch) {
            QVERIFY2(at < lines.size(), qPrintable(QStringLiteral("no answer for ") + word));
            QVERIFY2(
                lines[at].startsWith("150 "), qPrintable(word + QStringLiteral(": ") + QString::fromUtf8(lines[at])));
            QStringList firstLines;
            for (++at; at < lines.size() && lines[at].startsWith("151 "); ++at) {
                firstLines << QString::fromUtf8(lines[++at]).trimmed();
                while (at < lines.size() && lines[at] != ".\r")
                    ++at;
            }
            QVERIFY2(
                firstLines.contains(articleOf(word)), qPrintable(word + QStringLiteral(": ") + firstLines.join(u'|')));
            QVERIFY2(at < lines.size() && lines[at].startsWith("250 "), qPrintable(word));
            ++at;
        }
        QVERIFY2(at < lines.size() && lines[at].startsWith("221 "), lines.value(at).constData());
    }
}

void DictdTest::cleanupTestCase()
{
    server_.stop();
}

QTEST_APPLESS_MAIN(DictdTest)
#include "dictd_test.moc"
