#include "archive_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace content {

namespace {

constexpr char kCapacityMessage[] = "Text exceeds memo capacity";

[[noreturn]] void throwCannotOpen(const std::string& name)
{
    throw ArchiveError("Cannot open file " + name);
}

// Closes the descriptor on every way out, which also drops its lock.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ::close(descriptor_); }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// A shared lock on the whole file: readers may come and go, but a writer that locks the file
// is kept out while we read it, and a file a writer holds locked cannot be opened. A file
// system without locks is read all the same.
bool lockForReading(int descriptor)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

// Reads up to size bytes; a file that shrank meanwhile gives what it still has.
std::string readUpTo(int descriptor, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    bytes.resize(done);
    return bytes;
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

std::string loadTextFile(const std::string& name, std::size_t capacity)
{
    // Non-blocking, so that opening a FIFO cannot wait for a writer.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throwCannotOpen(name);
    const OpenFile file(descriptor);

    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        throwCannotOpen(name);
    if (!lockForReading(descriptor))
        throwCannotOpen(name);
    if (static_cast<unsigned long long>(status.st_size) > capacity)
        throw ArchiveError(kCapacityMessage);

    std::string text = normalizeLineEnds(readUpTo(descriptor, static_cast<std::size_t>(status.st_size)));
    if (text.size() > capacity)
        throw ArchiveError(kCapacityMessage);
    return text;
}

}  // namespace content
