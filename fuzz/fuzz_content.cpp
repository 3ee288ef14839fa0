// Feeds arbitrary bytes through the content layer's loading path and checks every result
// against a plain model of the same rules, kept deliberately simple and separate from the
// loader, so that a clever shortcut in the loader cannot hide behind the same shortcut here.
// The first bytes of an input also choose a failure to put into the loader's system calls.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/sections.h"
#include "model.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- The model -------------------------------------------------------------------------

// -1 when no byte decodes to the character. Every character is looked up once, by trying
// all 256 bytes, the first time it is asked for.
int modelEncode(char32_t character)
{
    if (character > 0xFFFF)
        return -1;
    static int known[0x10000];  // 0: not asked yet, else the byte plus one, or -1 for none
    int& entry = known[character];
    if (entry == 0) {
        entry = -1;
        for (int byte = 0; byte < 256; ++byte) {
            if (model::decode(static_cast<unsigned char>(byte)) == character) {
                entry = byte + 1;
                break;
            }
        }
    }
    return entry < 0 ? -1 : entry - 1;
}

// Stop at NUL; CR LF, a lone CR and a lone LF each become CR LF; everything else is copied.
std::string modelNormalize(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\0')
            break;
        if (byte == '\r') {
            text += '\r';
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                i++;
        } else if (byte == '\n') {
            text += '\r';
            text += '\n';
        } else {
            text += byte;
        }
    }
    return text;
}

bool modelSameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// ---- Checking --------------------------------------------------------------------------

[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "content fuzz: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

#define CHECK(condition, input)                                          \
    do {                                                                 \
        if (!(condition))                                                \
            fail(#condition " does not hold", input);                    \
    } while (false)

void checkLineEnds(const std::string& text, std::string_view input)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        CHECK(text[i] != '\0', input);
        if (text[i] == '\r')
            CHECK(i + 1 < text.size() && text[i + 1] == '\n', input);
        if (text[i] == '\n')
            CHECK(i > 0 && text[i - 1] == '\r', input);
    }
}

void checkCodec(const std::string& text, std::string_view input)
{
    const std::u16string decoded = content::decodeCp1251(text);
    CHECK(decoded.size() == text.size(), input);
    for (std::size_t i = 0; i < text.size(); ++i)
        CHECK(decoded[i] == model::decode(static_cast<unsigned char>(text[i])), input);

    std::u16string intoBuffer(text.size(), u'\0');
    content::decodeCp1251(text, intoBuffer.data());
    CHECK(intoBuffer == decoded, input);

    const std::optional<std::string> encoded = content::encodeCp1251(decoded);
    CHECK(encoded.has_value(), input);
    CHECK(modelSameBytes(*encoded, text), input);
}

// Every byte on its own, through the single-character functions.
bool everyByteRoundTrips()
{
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t character = content::decodeCp1251(static_cast<unsigned char>(byte));
        if (character != model::decode(static_cast<unsigned char>(byte)))
            return false;
        if (content::encodeCp1251(char32_t(character)) != static_cast<unsigned char>(byte))
            return false;
    }
    return true;
}

// The input read as UTF-16 units and as 32-bit characters, most of which have no byte.
void checkEncodingOfAnyCharacter(std::string_view input)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
        units += char16_t(static_cast<unsigned char>(input[i]) | static_cast<unsigned char>(input[i + 1]) << 8);
    std::string expected;
    bool representable = true;
    for (const char16_t unit : units) {
        const int byte = modelEncode(unit);
        if (byte < 0) {
            representable = false;
            break;
        }
        expected += static_cast<char>(byte);
    }
    const std::optional<std::string> encoded = content::encodeCp1251(units);
    CHECK(encoded.has_value() == representable, input);
    if (representable)
        CHECK(modelSameBytes(*encoded, expected), input);

    for (std::size_t i = 0; i + 3 < input.size(); i += 4) {
        char32_t character = 0;
        for (int k = 3; k >= 0; --k)
            character = (character << 8) | static_cast<unsigned char>(input[i + std::size_t(k)]);
        const std::optional<unsigned char> byte = content::encodeCp1251(character);
        const int modelByte = modelEncode(character);
        CHECK(byte.has_value() == (modelByte >= 0), input);
        if (byte)
            CHECK(*byte == modelByte, input);
    }
}

// The text view's first line, as the main window reads it back: the decoded text up to its
// first line end, encoded again for the comparison with a marker line.
void checkMarkerComparison(const std::string& text, std::string_view input)
{
    const std::u16string decoded = content::decodeCp1251(text);
    const std::u16string_view firstLine = std::u16string_view(decoded).substr(0, decoded.find(u"\r\n"));
    const std::optional<std::string> firstLineBytes = content::encodeCp1251(firstLine);
    CHECK(firstLineBytes.has_value(), input);

    const std::string modelLine = model::firstLine(input);
    for (const content::Section& section : content::sections()) {
        const bool matches = *firstLineBytes == section.markerLine;
        CHECK(matches == modelSameBytes(modelLine, section.markerLine), input);
    }
}

// ---- Reading through failing system calls ---------------------------------------------

// What the first bytes of an input put into the loader's calls: one call that fails, how and
// how often; short reads; or a file that tells a false size or type, or changes while read
// (seen by the second look, or only by the watch: a rewrite within one clock tick).
struct Plan {
    enum Call { None, Open, LockRange, Flock, SetLease, Fstat, Read, WatchInit, AddWatch, ReadEvents, Special };
    enum Trick { NoTrick, SizeZero, SizeOverCapacity, Fifo, Directory, Grows, Modified, StatusChanged, Replaced, RewrittenUnseen };
    Call call = None;
    int error = 0;
    int failures = 0;        // in a row; more than the loader's retries stands for "for ever"
    int goodCallsFirst = 0;  // for fstat, 0 is the look before the read and 1 the look after it
    std::size_t readAtMost = 0;
    Trick trick = NoTrick;
    int copies = 1;  // the file holds the input this many times over, to outgrow a first read
    std::size_t capacity = 0;
};

Plan planOf(std::string_view input)
{
    const auto byteAt = [&](std::size_t i) { return i < input.size() ? static_cast<unsigned char>(input[i]) : 0u; };
    static constexpr int kErrors[] = {EINTR, EIO, ENOENT, EAGAIN, EACCES, ENOLCK, EINVAL, EPERM};
    Plan plan;
    plan.call = static_cast<Plan::Call>(byteAt(0) % 11);
    plan.error = kErrors[byteAt(1) % std::size(kErrors)];
    plan.failures = 1 + int(byteAt(2) % 20);
    // Each of the other calls is made once a load, or again only when interrupted.
    plan.goodCallsFirst = plan.call == Plan::Fstat ? int(byteAt(3) % 2) : plan.call == Plan::Read ? int(byteAt(3) % 4) : 0;
    plan.readAtMost = (byteAt(3) >> 2) % 8;
    if (plan.call == Plan::Special)
        plan.trick = static_cast<Plan::Trick>(1 + byteAt(1) % 9);
    plan.copies = 1 + int(byteAt(4) % 8);
    return plan;
}

// Generous without a limit, exactly the file, exactly the text, one byte short of it, half the file.
std::size_t capacityOf(std::string_view input, std::size_t fileSize, std::size_t textSize)
{
    const std::size_t capacities[] = {std::numeric_limits<std::size_t>::max(), fileSize, textSize,
                                      textSize ? textSize - 1 : 0, fileSize / 2};
    return capacities[(input.size() > 3 ? static_cast<unsigned char>(input[3]) >> 5 : 0) % std::size(capacities)];
}

// The file in memory behind the loader's calls, failing as the plan says; it counts what the
// loader did, so that what it must not do can be checked.
class ScriptedFile : public content::FileCalls {
public:
    static constexpr int kDescriptor = 1000;
    static constexpr int kWatches = 1001;

    ScriptedFile(std::string_view bytes, const Plan& plan) : bytes_(bytes), plan_(plan) {}

    int open(const char*, int) override
    {
        if (fails(Plan::Open))
            return -1;
        ++opened;
        return kDescriptor;
    }
    int lockRange(int descriptor, struct flock& range) override
    {
        used(descriptor);
        wholeFileLocked = range.l_type == F_RDLCK && range.l_whence == SEEK_SET && range.l_start == 0 && range.l_len == 0;
        return fails(Plan::LockRange) ? -1 : 0;
    }
    int flock(int descriptor, int) override
    {
        used(descriptor);
        return fails(Plan::Flock) ? -1 : 0;
    }
    int setLease(int descriptor, int) override
    {
        used(descriptor);
        return fails(Plan::SetLease) ? -1 : 0;
    }
    int fstat(int descriptor, struct stat& status) override
    {
        used(descriptor);
        if (fails(Plan::Fstat))
            return -1;
        const bool after = looks_++ > 0;
        status = {};
        status.st_dev = 7;
        status.st_ino = 42;
        status.st_mode = S_IFREG | 0644;
        status.st_size = static_cast<off_t>(bytes_.size());
        status.st_mtim = {1000, 1};
        status.st_ctim = {1000, 2};
        switch (plan_.trick) {
        case Plan::SizeZero:
            status.st_size = 0;
            break;
        case Plan::SizeOverCapacity:
            status.st_size = static_cast<off_t>(plan_.capacity) + 1;
            break;
        case Plan::Fifo:
            status.st_mode = S_IFIFO | 0644;
            break;
        case Plan::Directory:
            status.st_mode = S_IFDIR | 0755;
            break;
        case Plan::Grows:
            status.st_size += after;
            break;
        case Plan::Modified:
            status.st_mtim.tv_nsec += after;
            break;
        case Plan::StatusChanged:
            status.st_ctim.tv_sec += after;
            break;
        case Plan::Replaced:
            status.st_ino += after;
            break;
        case Plan::NoTrick:
        case Plan::RewrittenUnseen:  // size and times as they were: only the watch tells
            break;
        }
        return 0;
    }
    ssize_t read(int descriptor, void* buffer, std::size_t size) override
    {
        used(descriptor);
        if (fails(Plan::Read)) {
            readFailuresDelivered++;
            return -1;
        }
        std::size_t count = std::min(size, bytes_.size() - offset_);
        if (plan_.readAtMost)
            count = std::min(count, plan_.readAtMost);
        std::memcpy(buffer, bytes_.data() + offset_, count);
        offset_ += count;
        return static_cast<ssize_t>(count);
    }
    int close(int descriptor) override
    {
        if (descriptor == kWatches) {
            misused = misused || watches_ != Watch::Opened;
            watches_ = Watch::Closed;
            ++closed;
            return 0;
        }
        used(descriptor);
        ++closed;
        closed_ = true;
        return 0;
    }
    int watchInit(int) override
    {
        misused = misused || opened == 0 || closed_ || watches_ != Watch::None;
        if (fails(Plan::WatchInit))
            return -1;
        ++opened;
        watches_ = Watch::Opened;
        return kWatches;
    }
    // The watch must be on the file that was opened, through its descriptor, and set before the
    // first look.
    int addWatch(int watches, const char* path, std::uint32_t mask) override
    {
        misused = misused || watches != kWatches || watches_ != Watch::Opened || closed_;
        watchOnTheOpenFile = std::string_view(path) == "/proc/self/fd/" + std::to_string(kDescriptor) &&
                             (mask & IN_MODIFY) && looks_ == 0;
        if (fails(Plan::AddWatch))
            return -1;
        watched_ = true;
        return 1;
    }
    // After the read and its look: a rewrite within one clock tick is reported here and nowhere else.
    ssize_t readEvents(int watches, void* buffer, std::size_t size) override
    {
        misused = misused || watches != kWatches || watches_ != Watch::Opened || !watched_;
        eventsReadAfterTheLooks = looks_ >= 2;
        if (fails(Plan::ReadEvents))
            return -1;
        if (plan_.trick != Plan::RewrittenUnseen) {
            errno = EAGAIN;
            return -1;
        }
        struct inotify_event event {};
        event.wd = 1;
        event.mask = IN_MODIFY;
        if (size < sizeof event)
            return -1;
        std::memcpy(buffer, &event, sizeof event);
        return sizeof event;
    }

    int opened = 0;
    int closed = 0;
    int failingCalls = 0;
    int readFailuresDelivered = 0;
    bool wholeFileLocked = false;
    bool watchOnTheOpenFile = false;
    bool eventsReadAfterTheLooks = false;
    bool misused = false;
    std::size_t bytesRead() const { return offset_; }

private:
    void used(int descriptor)
    {
        misused = misused || descriptor != kDescriptor || closed_ || opened == 0;
    }
    bool fails(Plan::Call call)
    {
        if (call != plan_.call)
            return false;
        const int number = calls_++;
        if (number < plan_.goodCallsFirst || number - plan_.goodCallsFirst >= plan_.failures)
            return false;
        ++failingCalls;
        errno = plan_.error;
        return true;
    }

    std::string_view bytes_;
    Plan plan_;
    std::size_t offset_ = 0;
    int calls_ = 0;
    int looks_ = 0;
    bool closed_ = false;
    enum class Watch { None, Opened, Closed } watches_ = Watch::None;
    bool watched_ = false;
};

enum class Outcome { Text, CannotOpen, TooLarge };

// The loader's decisions, step by step: open, the guards against writers, the look before,
// the read, the look after, the watch's events. A call that keeps being interrupted fails once
// the retries are spent; a guard that cannot be taken (a lock, a lease, the watch) tells nothing;
// a guard that finds a writer refuses, and so does a watch that cannot be read.
Outcome modelOutcome(const Plan& plan, std::string_view bytes, const std::string& normalized, bool readFaultReached)
{
    const bool forEver = plan.failures > content::kInterruptedCallRetries;
    const auto failed = [&](Plan::Call call, std::initializer_list<int> refusals) {
        if (plan.call != call)
            return false;
        if (plan.error == EINTR)
            return forEver;
        for (const int refusal : refusals) {
            if (plan.error == refusal)
                return true;
        }
        return false;
    };
    if (failed(Plan::Open, {EIO, ENOENT, EAGAIN, EACCES, ENOLCK, EINVAL, EPERM}))
        return Outcome::CannotOpen;
    if (failed(Plan::LockRange, {EAGAIN, EACCES}) || failed(Plan::Flock, {EWOULDBLOCK}) ||
        failed(Plan::SetLease, {EAGAIN}))
        return Outcome::CannotOpen;
    const bool lookBeforeFails = plan.goodCallsFirst == 0 && failed(Plan::Fstat, {EIO, ENOENT, EAGAIN, EACCES, ENOLCK, EINVAL, EPERM});
    if (lookBeforeFails || plan.trick == Plan::Fifo || plan.trick == Plan::Directory)
        return Outcome::CannotOpen;
    const std::size_t claimed = plan.trick == Plan::SizeZero           ? 0
                                : plan.trick == Plan::SizeOverCapacity ? plan.capacity + 1
                                                                       : bytes.size();
    if (claimed > plan.capacity)
        return Outcome::TooLarge;
    if (readFaultReached && failed(Plan::Read, {EIO, ENOENT, EAGAIN, EACCES, ENOLCK, EINVAL, EPERM}))
        return Outcome::CannotOpen;
    if (bytes.size() > plan.capacity)
        return Outcome::TooLarge;
    const bool lookAfterFails = plan.goodCallsFirst == 1 && failed(Plan::Fstat, {EIO, ENOENT, EAGAIN, EACCES, ENOLCK, EINVAL, EPERM});
    if (lookAfterFails || plan.trick == Plan::Grows || plan.trick == Plan::Modified ||
        plan.trick == Plan::StatusChanged || plan.trick == Plan::Replaced)
        return Outcome::CannotOpen;
    // The watch is set up once, without retries: any failure there leaves the load without one.
    const bool watched = plan.call != Plan::WatchInit && plan.call != Plan::AddWatch;
    // EAGAIN from the watch is its way of saying that nothing happened.
    if (watched && (plan.trick == Plan::RewrittenUnseen || failed(Plan::ReadEvents, {EIO, ENOENT, EACCES, ENOLCK, EINVAL, EPERM})))
        return Outcome::CannotOpen;
    if (normalized.size() > plan.capacity)
        return Outcome::TooLarge;
    return Outcome::Text;
}

void checkScriptedLoad(std::string_view input)
{
    Plan plan = planOf(input);
    std::string bytes;
    for (int copy = 0; copy < plan.copies; ++copy)
        bytes += input;
    const std::string expected = modelNormalize(bytes);
    plan.capacity = capacityOf(input, bytes.size(), expected.size());
    ScriptedFile file(bytes, plan);
    std::string text;
    Outcome outcome = Outcome::Text;
    try {
        text = content::loadTextFile("00000.Z", plan.capacity, file);
    } catch (const content::ArchiveError& error) {
        const std::string_view message = error.what();
        CHECK(message == "Cannot open file 00000.Z" || message == "Text exceeds memo capacity", input);
        outcome = message == "Text exceeds memo capacity" ? Outcome::TooLarge : Outcome::CannotOpen;
    }
    CHECK(outcome == modelOutcome(plan, bytes, expected, file.readFailuresDelivered > 0), input);
    if (outcome == Outcome::Text)
        CHECK(modelSameBytes(text, expected), input);
    CHECK(!file.misused, input);
    CHECK(file.closed == file.opened, input);
    CHECK(file.opened == 0 || file.wholeFileLocked, input);
    if (outcome == Outcome::Text)
        CHECK(file.watchOnTheOpenFile || plan.call == Plan::WatchInit, input);
    if (outcome == Outcome::Text && plan.call != Plan::WatchInit && plan.call != Plan::AddWatch)
        CHECK(file.eventsReadAfterTheLooks, input);
    CHECK(file.bytesRead() <= plan.capacity || file.bytesRead() == plan.capacity + 1, input);
    CHECK(file.failingCalls <= content::kInterruptedCallRetries + 1, input);
}

// ---- Reading a real file ---------------------------------------------------------------

// A file in a directory of its own, both removed again when the check is done; only a
// failing check, which aborts, leaves them behind.
class ScratchFile {
public:
    ScratchFile()
    {
        const char* base = std::getenv("TMPDIR");
        directory_ = std::string(base && *base ? base : "/tmp") + "/tarvelin-fuzz-XXXXXX";
        if (!::mkdtemp(directory_.data()))
            fail("cannot make a scratch directory", {});
        path_ = directory_ + "/00000.Z";
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile()
    {
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }
    const std::string& path() const { return path_; }

    void write(std::string_view bytes) const
    {
        const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0)
            fail("cannot write the scratch file", bytes);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0)
                fail("cannot write the scratch file", bytes);
            done += std::size_t(wrote);
        }
        ::close(descriptor);
    }

private:
    std::string directory_;
    std::string path_;
};

int lowestFreeDescriptor()
{
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(descriptor);
    return descriptor;
}

// After a load, a writer can lock the file at once: the loader's descriptor, and with it its
// shared lock, are gone.
bool writerCanLock(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
    ::close(descriptor);
    return locked;
}

void checkLoad(std::string_view input, const std::string& expected)
{
    const ScratchFile scratch;
    scratch.write(input);

    // Generous, exactly the file, exactly the text, and one byte short of the text.
    const std::size_t capacities[] = {std::size_t(1) << 30, input.size(), expected.size(),
                                      expected.empty() ? 0 : expected.size() - 1};
    for (const std::size_t capacity : capacities) {
        const bool modelRefuses = input.size() > capacity || expected.size() > capacity;
        const int lowest = lowestFreeDescriptor();
        std::string text;
        std::string message;
        try {
            text = content::loadTextFile(scratch.path(), capacity);
        } catch (const content::ArchiveError& error) {
            message = error.what();
        }
        CHECK(lowestFreeDescriptor() == lowest, input);
        CHECK(writerCanLock(scratch.path()), input);
        if (modelRefuses) {
            CHECK(message == "Text exceeds memo capacity", input);
        } else {
            CHECK(message.empty(), input);
            CHECK(modelSameBytes(text, expected), input);
        }
    }
}

// Writing and reading a file costs far more than the rest; every few inputs is enough to keep
// the file path honest. The first input of a run always takes it, so a saved crash replays it.
#ifndef TARVELIN_FUZZ_LOAD_EVERY
#define TARVELIN_FUZZ_LOAD_EVERY 8
#endif
constexpr unsigned kLoadEvery = TARVELIN_FUZZ_LOAD_EVERY;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const bool bytesRoundTrip = everyByteRoundTrips();
    CHECK(bytesRoundTrip, input);
    const std::string expected = modelNormalize(input);

    const std::string normalized = content::normalizeLineEnds(std::string(input));
    CHECK(modelSameBytes(normalized, expected), input);
    checkLineEnds(normalized, input);
    CHECK(content::normalizeLineEnds(normalized) == normalized, input);

    checkCodec(normalized, input);
    checkEncodingOfAnyCharacter(input);
    checkMarkerComparison(normalized, input);
    checkScriptedLoad(input);

    static unsigned inputs = 0;
    if (inputs++ % kLoadEvery == 0)
        checkLoad(input, expected);
    return 0;
}
