// The loader against a writer that rewrites the file in place without any lock, both run as users
// who do not own the file, so that no read lease is granted: scripts/race.sh sets this up.
//   race_measure --write FILE      rewrites FILE for ever, a line at a time, two versions in turn
//   race_measure FILE LOADS        loads FILE LOADS times and counts what it got
#include "content/archive_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The two versions of the race harness in tests/content_test.cpp.
std::string version(int number)
{
    std::string text = "M\r\n";
    for (int line = 0; line < 200 - 60 * number; ++line)
        text += "version " + std::to_string(number) + ", line " + std::to_string(line) + "\r\n";
    return text;
}

int write(const char* name, const std::string (&versions)[2])
{
    for (unsigned round = 0;; ++round) {
        const int descriptor = ::open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) {
            std::perror(name);
            return 1;
        }
        const std::string& text = versions[round % 2];
        for (std::size_t line = 0; line < text.size();) {
            const std::size_t end = text.find('\n', line) + 1;
            if (::write(descriptor, text.data() + line, end - line) < 0)
                return 1;
            line = end;
        }
        ::close(descriptor);
        ::usleep(100);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string versions[2] = {version(0), version(1)};
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return write(argv[2], versions);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s --write FILE | FILE LOADS\n", argv[0]);
        return 2;
    }
    const int loads = std::atoi(argv[2]);
    int whole = 0, refused = 0, empty = 0, torn = 0;
    for (int load = 0; load < loads; ++load) {
        try {
            const std::string text = content::loadTextFile(argv[1], 1 << 20);
            if (text == versions[0] || text == versions[1])
                ++whole;
            else if (text.empty())
                ++empty;
            else
                ++torn;
        } catch (const content::ArchiveError&) {
            ++refused;
        }
    }
    std::printf("%d loads: %d whole, %d refused, %d empty, %d torn\n", loads, whole, refused, empty, torn);
    return 0;
}
