// Reading one file of the text archive, whole, for the text view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace content {

// The two ways reading a section file fails; what() is the message the user is shown.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calls the loader makes into the operating system, one each, so that tests and the fuzzer
// can put failures in their place. The defaults are the real system calls; each returns what
// the call returns and leaves its error in errno.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char* name, int flags);
    // fcntl(F_OFD_SETLK): a lock that belongs to this descriptor, not to the process.
    virtual int lockRange(int descriptor, struct flock& range);
    virtual int flock(int descriptor, int operation);
    // fcntl(F_SETLEASE). The kernel tells a lease holder with SIGIO that someone wants to open
    // the file for writing; the real call first makes sure SIGIO cannot end the process.
    virtual int setLease(int descriptor, int type);
    virtual int fstat(int descriptor, struct stat& status);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t size);
    virtual int close(int descriptor);
    // inotify_init1, inotify_add_watch and the read of a watch's events: the kernel reports every
    // change to the file's contents, also one that leaves its size and times as they were.
    virtual int watchInit(int flags);
    virtual int addWatch(int watches, const char* path, std::uint32_t mask);
    virtual ssize_t readEvents(int watches, void* buffer, std::size_t size);
};

// How many times in one load a call interrupted by a signal is tried again before the file
// counts as unreadable: a file system that answers EINTR for ever must not hang the caller.
inline constexpr int kInterruptedCallRetries = 16;

// Turns every line end (CR LF, a lone CR, a lone LF) into CR LF and ends the text at its
// first NUL byte.
std::string normalizeLineEnds(std::string bytes);

// The file's text ready for the text view: its line ends turned into CR LF, ended at its
// first NUL. The name is used as given, so a bare name is looked up in the current working
// directory.
//
// No one may write the file while it is read, and a file being written is not read: a shared
// lock of both kinds (fcntl and flock) keeps cooperating writers out and refuses a file one of
// them holds, and a read lease, where the kernel grants one, refuses a file that any program
// holds open for writing and holds back anyone who opens it so until the file is closed again.
// Last, the file's identity, size and change times are compared before and after the read, and
// an inotify watch on the open file, set before the first look, tells whether its contents were
// changed in between, which the times miss when a rewrite falls within one tick of the clock.
// The file is read to its end, whatever size it claims. A file that is not a regular one (a
// directory, a FIFO, a device) is refused rather than read.
//
// Throws ArchiveError "Cannot open file <name>" when the file cannot be opened or read, is
// held by a writer, or changed while it was read; and "Text exceeds memo capacity" when the
// file, or its text, exceeds `capacity` bytes. The file is closed before this returns or throws.
std::string loadTextFile(const std::string& name, std::size_t capacity);
std::string loadTextFile(const std::string& name, std::size_t capacity, FileCalls& calls);

}  // namespace content
