#include "archive_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <limits>

#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace content {

int FileCalls::open(const char* name, int flags)
{
    return ::open(name, flags);
}

int FileCalls::lockRange(int descriptor, struct flock& range)
{
    return ::fcntl(descriptor, F_OFD_SETLK, &range);
}

int FileCalls::flock(int descriptor, int operation)
{
    return ::flock(descriptor, operation);
}

int FileCalls::setLease(int descriptor, int type)
{
    // A writer opening the file while we hold the lease makes the kernel send us SIGIO, whose
    // default action would end the process; nothing else here uses it.
    [[maybe_unused]] static const bool sigioIsHarmless = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
        return true;
    }();
    return ::fcntl(descriptor, F_SETLEASE, type);
}

int FileCalls::fstat(int descriptor, struct stat& status)
{
    return ::fstat(descriptor, &status);
}

ssize_t FileCalls::read(int descriptor, void* buffer, std::size_t size)
{
    return ::read(descriptor, buffer, size);
}

int FileCalls::close(int descriptor)
{
    return ::close(descriptor);
}

int FileCalls::watchInit(int flags)
{
    return ::inotify_init1(flags);
}

int FileCalls::addWatch(int watches, const char* path, std::uint32_t mask)
{
    return ::inotify_add_watch(watches, path, mask);
}

ssize_t FileCalls::readEvents(int watches, void* buffer, std::size_t size)
{
    return ::read(watches, buffer, size);
}

namespace {

constexpr char kCapacityMessage[] = "Text exceeds memo capacity";

// One reading of one file, from its opening to its closing.
class Load {
public:
    Load(const std::string& name, FileCalls& calls) : name_(name), calls_(calls) {}
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    // Closes the descriptors on every way out, which also drops the file's locks and its lease.
    ~Load()
    {
        if (watches_ >= 0)
            calls_.close(watches_);
        if (descriptor_ >= 0)
            calls_.close(descriptor_);
    }

    std::string text(std::size_t capacity);

private:
    [[noreturn]] void cannotOpen() const { throw ArchiveError("Cannot open file " + name_); }

    // Calls again while a signal interrupts the call, within one budget for the whole load.
    template <class Call>
    auto retried(Call call)
    {
        for (;;) {
            const auto result = call();
            if (result >= 0 || errno != EINTR || interruptionsLeft_ == 0)
                return result;
            --interruptionsLeft_;
        }
    }

    void open();
    void keepWritersOut();
    void watchContents();
    bool contentsChanged();
    struct stat status();
    std::string readToEnd(std::size_t expected, std::size_t limit);

    const std::string& name_;
    FileCalls& calls_;
    int descriptor_ = -1;
    int watches_ = -1;
    int interruptionsLeft_ = kInterruptedCallRetries;
};

void Load::open()
{
    // Non-blocking, so that opening a FIFO cannot wait for a writer.
    descriptor_ = retried([&] { return calls_.open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (descriptor_ < 0)
        cannotOpen();
}

// Each guard refuses the file when it finds a writer. One that cannot be taken here (a file
// system without locks or leases, a file of another user for the lease) tells nothing, and the
// next guard, last of all the comparison after the read, has to do.
void Load::keepWritersOut()
{
    // A shared lock on the whole file: readers may come and go, but a writer that locks any
    // part of it is kept out while we read, and a file a writer holds locked is refused.
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    if (retried([&] { return calls_.lockRange(descriptor_, range); }) != 0 &&
        (errno == EAGAIN || errno == EACCES || errno == EINTR))
        cannotOpen();
    // The other kind of lock lives apart from the first on Linux.
    if (retried([&] { return calls_.flock(descriptor_, LOCK_SH | LOCK_NB); }) != 0 &&
        (errno == EWOULDBLOCK || errno == EINTR))
        cannotOpen();
    // Granted only while no one has the file open for writing; while we hold it, a writer's
    // open waits until we close the file.
    if (retried([&] { return calls_.setLease(descriptor_, F_RDLCK); }) != 0 && (errno == EAGAIN || errno == EINTR))
        cannotOpen();
}

// A writer that takes no lock, on a file whose lease we may not take (one of another user), is
// seen by no guard; its rewrite may leave size and times as they were when it falls within one
// tick of the clock. The watch sees every write and truncation from now on. Without one (no
// inotify instances left, no /proc) the comparison of the two looks has to do.
void Load::watchContents()
{
    watches_ = calls_.watchInit(IN_NONBLOCK | IN_CLOEXEC);
    if (watches_ < 0)
        return;
    // Through the descriptor, so that the watch is on the file we opened, whatever its name means now.
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor_);
    if (calls_.addWatch(watches_, path.c_str(), IN_MODIFY) < 0) {
        calls_.close(watches_);
        watches_ = -1;
    }
}

// Any event counts: a change, or a queue that overflowed. A watch that cannot be read vouches
// for nothing either.
bool Load::contentsChanged()
{
    if (watches_ < 0)
        return false;
    alignas(struct inotify_event) char events[sizeof(struct inotify_event) + NAME_MAX + 1];
    const ssize_t got = retried([&] { return calls_.readEvents(watches_, events, sizeof events); });
    return !(got < 0 && errno == EAGAIN);
}

struct stat Load::status()
{
    struct stat status {};
    if (retried([&] { return calls_.fstat(descriptor_, status); }) != 0)
        cannotOpen();
    return status;
}

// Reads until the end of the file, whatever size it claims (a file of /proc says 0), but no
// more than limit bytes.
std::string Load::readToEnd(std::size_t expected, std::size_t limit)
{
    constexpr std::size_t kFirstRead = 4096;
    std::string bytes(std::min(limit, std::max(expected, kFirstRead - 1) + 1), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done == limit)
                break;
            bytes.resize(bytes.size() > limit / 2 ? limit : bytes.size() * 2);
        }
        const ssize_t got = retried([&] { return calls_.read(descriptor_, bytes.data() + done, bytes.size() - done); });
        if (got < 0)
            cannotOpen();
        if (got == 0)
            break;
        done += std::min(static_cast<std::size_t>(got), bytes.size() - done);
    }
    bytes.resize(done);
    return bytes;
}

bool sameFile(const struct stat& before, const struct stat& after)
{
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           same(before.st_mtim, after.st_mtim) && same(before.st_ctim, after.st_ctim);
}

std::string Load::text(std::size_t capacity)
{
    open();
    // Locked first, watched and looked at second: a writer that held the file until now has finished.
    keepWritersOut();
    watchContents();
    const struct stat before = status();
    if (!S_ISREG(before.st_mode))
        cannotOpen();
    if (before.st_size < 0 || static_cast<unsigned long long>(before.st_size) > capacity)
        throw ArchiveError(kCapacityMessage);

    const std::size_t limit = capacity == std::numeric_limits<std::size_t>::max() ? capacity : capacity + 1;
    std::string bytes = readToEnd(static_cast<std::size_t>(before.st_size), limit);
    if (bytes.size() > capacity)
        throw ArchiveError(kCapacityMessage);
    // A writer none of the guards could keep out: what was read may be half old, half new.
    if (!sameFile(before, status()) || contentsChanged())
        cannotOpen();

    std::string text = normalizeLineEnds(std::move(bytes));
    if (text.size() > capacity)
        throw ArchiveError(kCapacityMessage);
    return text;
}

}  // namespace

std::string normalizeLineEnds(std::string raw)
{
    const std::size_t nul = raw.find('\0');
    if (nul != std::string::npos)
        raw.resize(nul);
    const std::size_t size = raw.size();
    if (size == 0)
        return raw;

    // Counted without branches, so that the common case, a text that is CR LF throughout,
    // costs a quick pass and no copy.
    const char* bytes = raw.c_str();
    std::size_t loneEnds = (bytes[0] == '\n') + (bytes[size - 1] == '\r');
    for (std::size_t i = 1; i < size; ++i) {
        const bool lineFeedAlone = bytes[i] == '\n' && bytes[i - 1] != '\r';
        const bool carriageReturnAlone = bytes[i - 1] == '\r' && bytes[i] != '\n';
        loneEnds += lineFeedAlone + carriageReturnAlone;
    }
    if (loneEnds == 0)
        return raw;

    std::string text;
    text.reserve(size + loneEnds);
    const char* const end = bytes + size;
    for (const char* run = bytes;;) {
        // No NUL is left before the terminator, so the scan stops at the end at the latest.
        const char* const lineEnd = run + std::strcspn(run, "\r\n");
        text.append(run, lineEnd);
        if (lineEnd == end)
            break;
        text += "\r\n";
        run = lineEnd + ((lineEnd[0] == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') ? 2 : 1);
    }
    return text;
}

std::string loadTextFile(const std::string& name, std::size_t capacity, FileCalls& calls)
{
    return Load(name, calls).text(capacity);
}

std::string loadTextFile(const std::string& name, std::size_t capacity)
{
    FileCalls system;
    return loadTextFile(name, capacity, system);
}

}  // namespace content
