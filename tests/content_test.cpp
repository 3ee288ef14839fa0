// The section table, Windows-1251 and the reading of archive files.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/sections.h"
#include "bounded.h"
#include "cp1251_reference.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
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
    } catch (const std::logic_error& error) {  // a fault of the test's own making went wrong
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The same for an action that may block (a lock that waits for its writer, a FIFO that waits
// for one) or loop: it runs in a child process that must answer within a few seconds.
QString messageWithinSeconds(const std::function<void()>& action)
{
    constexpr int kSeconds = 5;
    const auto answer = bounded::answerWithin(kSeconds, [&] { return messageOf(action).toStdString(); });
    return answer ? QString::fromStdString(*answer)
                  : QStringLiteral("no answer within %1 s: the load blocked or looped").arg(kSeconds);
}

// One fault put into the loader's calls to the system; everything else is the real call.
struct Fault {
    enum Call { None, Open, LockRange, Flock, SetLease, Fstat, Read, WatchInit, AddWatch, ReadEvents, Calls };
    enum Change { Unchanged, Size, Modified, StatusChanged };
    static constexpr int kForever = std::numeric_limits<int>::max();

    Call call = None;
    int error = 0;
    int failures = 0;       // how many calls in a row fail
    int goodCallsFirst = 0;  // calls that succeed before the failures begin
    std::size_t readAtMost = 0;  // short reads; 0 reads as much as asked
    long long claimedSize = -1;  // the size fstat tells; -1 tells the truth
    mode_t claimedType = 0;      // the file type fstat tells; 0 tells the truth
    Change changedAtSecondLook = Unchanged;
    std::string rewrittenDuringRead;  // what a writer without a lock writes over the file as the read begins
    bool rewrittenAfterFirstLook = false;  // or already as the first look ends, before the read
    bool looksAlike = false;  // later looks repeat the first, as a rewrite within one clock tick leaves them
};

class FaultyCalls : public content::FileCalls {
public:
    explicit FaultyCalls(const Fault& fault) : fault_(fault) {}

    int open(const char* name, int flags) override
    {
        if (fails(Fault::Open))
            return -1;
        const int descriptor = FileCalls::open(name, flags);
        opened += descriptor >= 0;
        return descriptor;
    }
    int lockRange(int descriptor, struct flock& range) override
    {
        return fails(Fault::LockRange) ? -1 : FileCalls::lockRange(descriptor, range);
    }
    int flock(int descriptor, int operation) override
    {
        return fails(Fault::Flock) ? -1 : FileCalls::flock(descriptor, operation);
    }
    int setLease(int descriptor, int type) override
    {
        // A lease would hold the rewrite back until the load ends: the file is another user's.
        if (!fault_.rewrittenDuringRead.empty()) {
            errno = EACCES;
            return -1;
        }
        return fails(Fault::SetLease) ? -1 : FileCalls::setLease(descriptor, type);
    }
    int fstat(int descriptor, struct stat& status) override
    {
        if (fails(Fault::Fstat))
            return -1;
        const bool secondLook = looks++ > 0;
        const int result = FileCalls::fstat(descriptor, status);
        if (!secondLook)
            firstLook_ = status;
        else if (fault_.looksAlike)
            status = firstLook_;
        if (fault_.rewrittenAfterFirstLook)
            rewrite();
        if (fault_.claimedSize >= 0)
            status.st_size = fault_.claimedSize;
        if (fault_.claimedType)
            status.st_mode = (status.st_mode & ~S_IFMT) | fault_.claimedType;
        if (secondLook && fault_.changedAtSecondLook == Fault::Size)
            status.st_size += 1;
        if (secondLook && fault_.changedAtSecondLook == Fault::Modified)
            status.st_mtim.tv_nsec ^= 1;
        if (secondLook && fault_.changedAtSecondLook == Fault::StatusChanged)
            status.st_ctim.tv_nsec ^= 1;
        return result;
    }
    ssize_t read(int descriptor, void* buffer, std::size_t size) override
    {
        if (fails(Fault::Read))
            return -1;
        rewrite();
        const ssize_t got = FileCalls::read(descriptor, buffer, fault_.readAtMost ? std::min(size, fault_.readAtMost) : size);
        bytesRead += got > 0 ? std::size_t(got) : 0;
        return got;
    }
    int close(int descriptor) override
    {
        ++closed;
        return FileCalls::close(descriptor);
    }
    int watchInit(int flags) override
    {
        if (fails(Fault::WatchInit))
            return -1;
        const int watches = FileCalls::watchInit(flags);
        opened += watches >= 0;
        return watches;
    }
    int addWatch(int watches, const char* path, std::uint32_t mask) override
    {
        return fails(Fault::AddWatch) ? -1 : FileCalls::addWatch(watches, path, mask);
    }
    ssize_t readEvents(int watches, void* buffer, std::size_t size) override
    {
        return fails(Fault::ReadEvents) ? -1 : FileCalls::readEvents(watches, buffer, size);
    }

    int calls[Fault::Calls] = {};
    int looks = 0;
    int opened = 0;
    int closed = 0;
    std::size_t bytesRead = 0;

private:
    void rewrite()
    {
        if (fault_.rewrittenDuringRead.empty() || std::exchange(rewrites_, 1) != 0)
            return;
        const int writer = ::open("00001.Z", O_WRONLY | O_TRUNC | O_CLOEXEC);
        const std::string& bytes = fault_.rewrittenDuringRead;
        if (writer < 0 || ::write(writer, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::logic_error("the test could not rewrite the file");
        ::close(writer);
    }
    bool fails(Fault::Call call)
    {
        // A loader that keeps calling is stopped here, so that it fails the row instead of hanging it.
        static constexpr const char* names[Fault::Calls] = {"", "open", "lock", "flock", "lease", "fstat", "read",
                                                            "inotify_init1", "inotify_add_watch", "event read"};
        constexpr int kRunaway = 1000;
        if (calls[call] >= kRunaway)
            throw std::logic_error(std::string("the loader made ") + std::to_string(kRunaway) + ' ' + names[call] +
                                   " calls in one load: it retries for ever");
        const int number = calls[call]++;
        if (call != fault_.call || number < fault_.goodCallsFirst || number - fault_.goodCallsFirst >= fault_.failures)
            return false;
        errno = fault_.error;
        return true;
    }

    Fault fault_;
    struct stat firstLook_ {};
    int rewrites_ = 0;
};

// As for a file of another user: the kernel grants no lease, so only the locks can tell.
class NoLease : public content::FileCalls {
public:
    int setLease(int, int) override
    {
        errno = EACCES;
        return -1;
    }
};

// A process of its own that works on the archive beside the test, ended on every way out of
// the test, so that a failing check neither waits for it nor leaves it behind.
class OtherProcess {
public:
    // The child runs `prepare` and hands its answer to the parent ('L': ready), then runs
    // `work` until it is ended, or waits to be ended.
    explicit OtherProcess(const std::function<char()>& prepare, const std::function<void()>& work = {})
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            const char state = prepare();
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &state, 1);
            if (work)
                work();
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        if (pid_ > 0 && ::read(ready[0], &state_, 1) != 1)
            state_ = 0;
        ::close(ready[0]);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    ~OtherProcess() { end(); }

    char state() const { return state_; }
    void end()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    char state_ = 0;
};

// How a writer in another process holds the file, and how it guards its rewrites.
enum class Hold { FcntlLock, Flock, OpenForWriting };
enum class WriterLock { None, Fcntl, Flock };

void writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
        if (wrote <= 0)
            return;
        bytes.remove_prefix(std::size_t(wrote));
    }
}

}  // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Hold)
Q_DECLARE_METATYPE(WriterLock)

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
    void codecAgreesWithIconv_data();
    void codecAgreesWithIconv();
    void byte98HasACharacterOfItsOwn();
    void normalizedText_data();
    void normalizedText();
    void filesThatCannotBeOpened();
    void failingSystemCalls_data();
    void failingSystemCalls();
    void fileThatSaysItIsEmptyIsReadToItsEnd();
    void fileHeldByAWriter_data();
    void fileHeldByAWriter();
    void neverReadsAFileBeingWritten_data();
    void neverReadsAFileBeingWritten();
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

// Every upper byte against iconv's Windows-1251, except 0x98, where the code page has no character.
void ContentTest::codecAgreesWithIconv_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<uint>("character");
    const auto iconv = reference::cp1251ByIconv();
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte != 0x98)
            QTest::addRow("%02X", byte) << byte << uint(iconv[byte].value_or(0));
    }
}

void ContentTest::codecAgreesWithIconv()
{
    QFETCH(int, byte);
    QFETCH(uint, character);
    QVERIFY2(character != 0, "iconv knows no character for this byte");
    QCOMPARE(uint(content::decodeCp1251(static_cast<unsigned char>(byte))), character);
    QCOMPARE(content::encodeCp1251(char32_t(character)), std::optional<unsigned char>(byte));
}

// Our own choice: the hole decodes to U+0098, which no other byte decodes to, so that a text
// with it still compares byte for byte.
void ContentTest::byte98HasACharacterOfItsOwn()
{
    QVERIFY(!reference::cp1251ByIconv()[0x98].has_value());
    QCOMPARE(uint(content::decodeCp1251(0x98)), 0x98u);
    QCOMPARE(content::encodeCp1251(char32_t(0x98)), std::optional<unsigned char>(0x98));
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
    QTest::newRow("cut at the first of two NULs") << QByteArray("M\0a\0b", 5) << QByteArray("M");
    QTest::newRow("lone LF first, CR LF after") << QByteArray("\nM\r\nx") << QByteArray("\r\nM\r\nx");
    QTest::newRow("lone CR last, CR LF before") << QByteArray("M\r\nx\r") << QByteArray("M\r\nx\r\n");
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
        QCOMPARE(messageWithinSeconds([&] { content::loadTextFile(name, 1 << 20); }),
                 QStringLiteral("Cannot open file ") + QLatin1String(name));
    }
    QCOMPARE(openDescriptorCount(), descriptors);
}

void ContentTest::failingSystemCalls_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("message");
    const QString cannotOpen = QStringLiteral("Cannot open file 00001.Z");
    const QString tooLarge = QStringLiteral("Text exceeds memo capacity");
    const QString read;  // the text is read
    const auto failing = [](Fault::Call call, int error, int failures = 1, int goodCallsFirst = 0) {
        Fault fault;
        fault.call = call;
        fault.error = error;
        fault.failures = failures;
        fault.goodCallsFirst = goodCallsFirst;
        return fault;
    };
    const auto telling = [](long long size, mode_t type = 0) {
        Fault fault;
        fault.claimedSize = size;
        fault.claimedType = type;
        return fault;
    };
    const auto changed = [](Fault::Change change) {
        Fault fault;
        fault.changedAtSecondLook = change;
        return fault;
    };
    const auto rewritten = [](std::string bytes, bool looksAlike, Fault watch = {}) {
        watch.rewrittenDuringRead = std::move(bytes);
        watch.looksAlike = looksAlike;
        return watch;
    };
    Fault rewrittenBeforeRead = rewritten("M\nline 2!!\n", true);
    rewrittenBeforeRead.rewrittenAfterFirstLook = true;
    Fault shortReads;
    shortReads.readAtMost = 1;
    Fault errorAfterSomeBytes = failing(Fault::Read, EIO, 1, 2);
    errorAfterSomeBytes.readAtMost = 3;
    constexpr int kForever = Fault::kForever;

    QTest::newRow("open fails") << failing(Fault::Open, ENOENT, kForever) << 100 << cannotOpen;
    QTest::newRow("open interrupted for ever") << failing(Fault::Open, EINTR, kForever) << 100 << cannotOpen;
    QTest::newRow("open interrupted twice") << failing(Fault::Open, EINTR, 2) << 100 << read;
    QTest::newRow("locked by a writer") << failing(Fault::LockRange, EAGAIN) << 100 << cannotOpen;
    QTest::newRow("locked by a writer, EACCES") << failing(Fault::LockRange, EACCES) << 100 << cannotOpen;
    QTest::newRow("no locks on the file system") << failing(Fault::LockRange, ENOLCK) << 100 << read;
    QTest::newRow("flock held by a writer") << failing(Fault::Flock, EWOULDBLOCK) << 100 << cannotOpen;
    QTest::newRow("no flock on the file system") << failing(Fault::Flock, ENOLCK) << 100 << read;
    QTest::newRow("open for writing elsewhere") << failing(Fault::SetLease, EAGAIN) << 100 << cannotOpen;
    QTest::newRow("lease on a file of another user") << failing(Fault::SetLease, EACCES) << 100 << read;
    QTest::newRow("no leases on the file system") << failing(Fault::SetLease, EINVAL) << 100 << read;
    QTest::newRow("not a regular file") << telling(-1, S_IFIFO) << 100 << cannotOpen;
    QTest::newRow("read error") << failing(Fault::Read, EIO) << 100 << cannotOpen;
    QTest::newRow("read error after some bytes") << errorAfterSomeBytes << 100 << cannotOpen;
    QTest::newRow("read interrupted for ever") << failing(Fault::Read, EINTR, kForever) << 100 << cannotOpen;
    QTest::newRow("read interrupted three times") << failing(Fault::Read, EINTR, 3) << 100 << read;
    QTest::newRow("short reads") << shortReads << 100 << read;
    QTest::newRow("size says 0") << telling(0) << 100 << read;
    QTest::newRow("size says over capacity") << telling(101) << 100 << tooLarge;
    QTest::newRow("size says 0, text over capacity") << telling(0) << 8 << tooLarge;
    QTest::newRow("size says 0, file longer than the capacity") << telling(0) << 1 << tooLarge;
    QTest::newRow("grew while read") << changed(Fault::Size) << 100 << cannotOpen;
    QTest::newRow("modified while read") << changed(Fault::Modified) << 100 << cannotOpen;
    QTest::newRow("status changed while read") << changed(Fault::StatusChanged) << 100 << cannotOpen;
    QTest::newRow("second look fails") << failing(Fault::Fstat, EIO, 1, 1) << 100 << cannotOpen;
    // Seen by the second look alone, which must come after the read.
    QTest::newRow("rewritten longer while read, no watch")
        << rewritten("M\nline two and three\n", false, failing(Fault::WatchInit, EMFILE)) << 100 << cannotOpen;
    // Seen by the watch alone.
    QTest::newRow("rewritten within one clock tick while read") << rewritten("M\nline 2!!\n", true) << 100 << cannotOpen;
    QTest::newRow("rewritten within one clock tick after the first look") << rewrittenBeforeRead << 100 << cannotOpen;
    QTest::newRow("no inotify instances left") << failing(Fault::WatchInit, EMFILE) << 100 << read;
    QTest::newRow("no inotify watches left") << failing(Fault::AddWatch, ENOSPC) << 100 << read;
    QTest::newRow("watch cannot be read") << failing(Fault::ReadEvents, EIO) << 100 << cannotOpen;
    QTest::newRow("watch read interrupted for ever") << failing(Fault::ReadEvents, EINTR, kForever) << 100 << cannotOpen;
}

// Whatever fails, the loader answers with one of its two messages or the whole text, closes
// what it opened, stops retrying and reads no more than it may keep.
void ContentTest::failingSystemCalls()
{
    QFETCH(Fault, fault);
    QFETCH(int, capacity);
    QFETCH(QString, message);
    writeFile("00001.Z", "M\nline two\n");
    const int descriptors = openDescriptorCount();
    FaultyCalls calls(fault);
    std::string text;
    QCOMPARE(messageOf([&] { text = content::loadTextFile("00001.Z", std::size_t(capacity), calls); }), message);
    if (message.isEmpty())
        QCOMPARE(text, "M\r\nline two\r\n");
    QCOMPARE(calls.closed, calls.opened);
    QCOMPARE(openDescriptorCount(), descriptors);
    QVERIFY(calls.bytesRead <= std::size_t(capacity) + 1);
    if (fault.failures == Fault::kForever)
        QVERIFY(calls.calls[fault.call] <= content::kInterruptedCallRetries + 1);
}

// A file of /proc says its size is 0, and takes neither lock nor lease: it is read all the same.
void ContentTest::fileThatSaysItIsEmptyIsReadToItsEnd()
{
    std::ifstream file("/proc/version", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    QVERIFY(!bytes.empty());
    QCOMPARE(content::loadTextFile("/proc/version", 1 << 20), content::normalizeLineEnds(bytes));
}

// Another program holds the file for writing: it cannot be opened until the writer lets go.
// The lock rows hide the lease, as for a file of another user, so that the locks alone must
// refuse: a writer's lock on any byte conflicts with our lock on the whole file.
void ContentTest::fileHeldByAWriter_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("leaseHidden");
    QTest::newRow("fcntl lock on the whole file") << Hold::FcntlLock << 0 << 0 << true;
    QTest::newRow("fcntl lock on the last byte only") << Hold::FcntlLock << 5 << 1 << true;
    QTest::newRow("flock") << Hold::Flock << 0 << 0 << true;
    QTest::newRow("open for writing, no lock") << Hold::OpenForWriting << 0 << 0 << false;
}

void ContentTest::fileHeldByAWriter()
{
    QFETCH(Hold, hold);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, leaseHidden);
    writeFile("00001.Z", "M\r\nxyz");  // six bytes
    OtherProcess writer([&] {
        const int descriptor = ::open("00001.Z", O_RDWR);
        if (descriptor < 0)
            return 'F';
        if (hold == Hold::FcntlLock) {
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_start = start;
            range.l_len = length;
            return ::fcntl(descriptor, F_SETLK, &range) == 0 ? 'L' : 'F';
        }
        if (hold == Hold::Flock)
            return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'L' : 'F';
        return 'L';
    });
    QCOMPARE(writer.state(), 'L');
    NoLease noLease;
    content::FileCalls system;
    content::FileCalls& calls = leaseHidden ? static_cast<content::FileCalls&>(noLease) : system;
    QCOMPARE(messageWithinSeconds([&] { content::loadTextFile("00001.Z", 1 << 20, calls); }),
             QStringLiteral("Cannot open file 00001.Z"));
    writer.end();
    QCOMPARE(content::loadTextFile("00001.Z", 1 << 20, calls), "M\r\nxyz");
}

// A writer rewrites the file over and over while it is loaded: every load gives one of the two
// texts whole, or is refused; none is empty or half old, half new. TARVELIN_RACE_LOADS sets
// the number of loads (a few thousand by default).
void ContentTest::neverReadsAFileBeingWritten_data()
{
    QTest::addColumn<WriterLock>("writerLock");
    QTest::addColumn<bool>("leaseHidden");
    QTest::newRow("writer locks with fcntl, truncates, rewrites") << WriterLock::Fcntl << true;
    QTest::newRow("writer locks with flock, truncates, rewrites") << WriterLock::Flock << true;
    QTest::newRow("writer rewrites without a lock") << WriterLock::None << false;
}

void ContentTest::neverReadsAFileBeingWritten()
{
    QFETCH(WriterLock, writerLock);
    QFETCH(bool, leaseHidden);
    std::string versions[2];
    for (int version = 0; version < 2; ++version) {
        versions[version] = "M\r\n";
        for (int line = 0; line < 200 - 60 * version; ++line)
            versions[version] += "version " + std::to_string(version) + ", line " + std::to_string(line) + "\r\n";
    }
    writeFile("00001.Z", versions[0]);

    OtherProcess writer([] { return 'L'; }, [&] {
        for (unsigned round = 0;; ++round) {
            const int descriptor = ::open("00001.Z", writerLock == WriterLock::None ? O_WRONLY | O_TRUNC : O_WRONLY);
            if (descriptor < 0)
                continue;
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            if (writerLock == WriterLock::Fcntl)
                ::fcntl(descriptor, F_SETLKW, &range);
            if (writerLock == WriterLock::Flock)
                ::flock(descriptor, LOCK_EX);
            if (writerLock != WriterLock::None && ::ftruncate(descriptor, 0) != 0) {
                ::close(descriptor);
                continue;
            }
            // A line at a time, so that a reader has every chance to come in between.
            const std::string& text = versions[round % 2];
            for (std::size_t line = 0; line < text.size();) {
                const std::size_t end = text.find('\n', line) + 1;
                writeAll(descriptor, std::string_view(text).substr(line, end - line));
                line = end;
            }
            ::close(descriptor);
            ::usleep(100);  // and rests a moment, so that some loads find the file whole
        }
    });
    QCOMPARE(writer.state(), 'L');

    NoLease noLease;
    content::FileCalls system;
    content::FileCalls& calls = leaseHidden ? static_cast<content::FileCalls&>(noLease) : system;
    const int loads = qEnvironmentVariableIntValue("TARVELIN_RACE_LOADS") > 0
                          ? qEnvironmentVariableIntValue("TARVELIN_RACE_LOADS")
                          : 5000;
    int whole = 0;
    int refused = 0;
    int empty = 0;
    int torn = 0;
    for (int load = 0; load < loads; ++load) {
        try {
            const std::string text = content::loadTextFile("00001.Z", 1 << 20, calls);
            if (text == versions[0] || text == versions[1])
                ++whole;
            else if (text.empty())
                ++empty;
            else
                ++torn;
        } catch (const content::ArchiveError& error) {
            QCOMPARE(error.what(), "Cannot open file 00001.Z");
            ++refused;
        }
    }
    writer.end();
    qInfo("%d loads: %d whole, %d refused, %d empty, %d torn", loads, whole, refused, empty, torn);
    QCOMPARE(empty, 0);
    QCOMPARE(torn, 0);
    QVERIFY(whole > 0);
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
