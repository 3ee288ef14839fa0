/*
 * Builds pseudo-random Windows-1251 texts for the benchmarks, plus the file and directory helpers
 * they run on. `Writer` draws every choice from one Mersenne Twister seeded by the caller, so a
 * given seed and size always give the same bytes; `dictionaryText` appends whole entries until the
 * size is reached and then cuts. `textOfKind` fills the rest of the buffer with a pattern chosen
 * per byte index and then either flattens line ends or stamps CR LF every 80 bytes. The file
 * helpers throw `std::system_error` carrying `errno` through `fail`, and `ScratchDirectory`
 * removes its directory only after leaving it.
 */
#include "dictionary_text.h"

#include "content/cp1251.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

using content::literals::operator""_cp1251;

// Letters weighted roughly as in Russian prose, so that lines wrap and glyphs vary as in the
// real dictionary.
constexpr std::string_view kLetters = u8"оооооееееаааааиииинннннтттттсссссрррвввлллккммдддппууяяыыььгзбчйхжшюцщэф"_cp1251;
constexpr std::string_view kLatinWords[] = {"VGA", "Windows", "DOS", "LPT", "BIOS", "CD-ROM", "Pentium", "e-mail"};

// Every word, separator and width comes from `random_` in call order, so changing the order or
// number of draws changes the text for every seed.
class Writer {
public:
    Writer(LineEnd lineEnd, unsigned seed) : lineEnd_(lineEnd), random_(seed) {}

    // Inclusive on both ends; a fresh distribution per call keeps all state in the engine.
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void word(std::string& out, bool capital)
    {
        // One word in 41 is a Latin word, taken as it stands, so the capital flag has no effect on
        // it.
        if (number(0, 40) == 0) {
            out += kLatinWords[number(0, int(std::size(kLatinWords)) - 1)];
            return;
        }
        // Letters that appear more often in `kLetters` are drawn more often; a word is 2 to 10 of
        // them.
        const int length = number(2, 10);
        for (int i = 0; i < length; ++i) {
            char letter = kLetters[number(0, int(kLetters.size()) - 1)];
            // Subtracting 0x20 takes a Windows-1251 lowercase letter in 0xE0–0xFF to its capital
            // in 0xC0–0xDF.
            if (i == 0 && capital)
                letter = static_cast<char>(static_cast<unsigned char>(letter) - 0x20);
            out += letter;
        }
    }

    void endLine(std::string& out) const { out += lineEnd_ == LineEnd::CrLf ? "\r\n" : "\n"; }

    // One entry: the headword line and up to two lines that carry the definition on.
    void entry(std::string& out)
    {
        // The first line's width is measured from here, so the headword and its 7 to 32 dots count
        // towards it.
        const std::size_t lineStart = out.size();
        word(out, true);
        out += ' ';
        out.append(number(7, 32), '.');
        out += ' ';
        const int lines = number(1, 3);
        for (int line = 0; line < lines; ++line) {
            // Words are added while the line is shorter than `width`, so a line can overshoot it
            // by up to one word.
            const std::size_t width = number(40, 70);
            const std::size_t start = line == 0 ? lineStart : out.size();
            bool first = line == 0;
            while (out.size() - start < width) {
                if (!first)
                    out += number(0, 8) == 0 ? ", " : " ";
                word(out, first);
                first = false;
            }
            // Only the entry's last line gets the full stop.
            if (line + 1 == lines)
                out += '.';
            endLine(out);
        }
    }

private:
    LineEnd lineEnd_;
    std::mt19937 random_;
};

// The error code is whatever `errno` holds when this is called.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// The draws do not depend on `lineEnd`, so CR LF and LF texts of one seed hold the same entries,
// but the CR LF one reaches `size` after fewer of them.
std::string dictionaryText(std::size_t size, LineEnd lineEnd, std::string_view firstLine, unsigned seed)
{
    Writer writer(lineEnd, seed);
    std::string text;
    // Headroom for the last entry, which can run past `size` before the cut.
    text.reserve(size + 512);
    if (!firstLine.empty()) {
        text += firstLine;
        writer.endLine(text);
    }
    while (text.size() < size)
        writer.entry(text);
    // Cuts to exactly `size`, often mid-word: entries reaching 130 bytes for a size of 100 lose
    // their last 30; a size below the first line cuts into it.
    text.resize(size);
    // A CR cut off from its LF would grow into a whole line end when the text is loaded.
    if (!text.empty() && text.back() == '\r')
        text.back() = '.';
    return text;
}

// The "?" is reached only by a value outside the enumerators.
const char* textKindName(TextKind kind)
{
    switch (kind) {
    case TextKind::Dictionary:
        return "dictionary text";
    case TextKind::MixedScripts:
        return "Latin and Cyrillic alternating";
    case TextKind::Tabs:
        return "tabs";
    case TextKind::ControlBytes:
        return "control bytes";
    case TextKind::Byte98:
        return "byte 0x98";
    case TextKind::RandomBytes:
        return "random bytes";
    }
    return "?";
}

std::string textOfKind(TextKind kind, TextShape shape, std::size_t size, std::string_view firstLine)
{
    const auto isLineEnd = [](char byte) { return byte == '\r' || byte == '\n'; };
    std::string bytes;
    if (!firstLine.empty())
        bytes = std::string(firstLine) + "\r\n";
    const std::size_t start = bytes.size();
    bytes.reserve(size);
    // Seeded by the size, so equal sizes give equal random bytes; only `RandomBytes` uses it.
    std::mt19937 random{unsigned(size)};
    // `byteAt` receives the index in the whole string, prefix included, so each pattern's phase
    // shifts with the first line's length.
    const auto fill = [&](auto byteAt) {
        for (std::size_t i = bytes.size(); i < size; ++i)
            bytes += static_cast<char>(byteAt(i));
    };
    switch (kind) {
    case TextKind::Dictionary:
        // Replaces `bytes` entirely; `dictionaryText` adds the first line and its CR LF itself.
        bytes = dictionaryText(size, LineEnd::CrLf, firstLine, unsigned(size));
        break;
    case TextKind::MixedScripts:  // a change of script at every letter: a run of text of its own for each
        // Even indices give 'a' to 'z', odd ones 0xE0 upward: i = 0 gives 'a', 1 gives 0xE0, 2
        // gives 'b', 3 gives 0xE1.
        fill([](std::size_t i) { return i % 2 ? 0xE0 + (i / 2) % 32 : 'a' + (i / 2) % 26; });
        break;
    case TextKind::Tabs:
        fill([](std::size_t i) { return i % 2 ? '\t' : 'x'; });
        break;
    case TextKind::ControlBytes:
        // Cycles 1 to 31, never 0, with LF (10) and CR (13) swapped for 0x7F so that lines break
        // only where they are stamped.
        fill([&](std::size_t i) {
            const char byte = static_cast<char>(1 + i % 31);
            return isLineEnd(byte) ? '\x7F' : byte;
        });
        break;
    case TextKind::Byte98:
        fill([](std::size_t) { return 0x98; });
        break;
    case TextKind::RandomBytes:
        // From 1, so no NUL; CR and LF bytes can still occur and are kept in the lines shape.
        fill([&](std::size_t) { return std::uniform_int_distribution<int>(1, 255)(random); });
        break;
    }
    if (shape == TextShape::OneLine) {
        // Every CR and LF after the first line becomes a space, those of dictionary text too; the
        // first line keeps its CR LF.
        std::replace_if(bytes.begin() + std::ptrdiff_t(start), bytes.end(), isLineEnd, ' ');
    } else if (kind != TextKind::Dictionary && kind != TextKind::RandomBytes) {
        // Each 80-byte line is 78 bytes plus CR LF: with a 10-byte first line, `start` is 12 and
        // the line ends overwrite bytes 90–91, 170–171, and so on.
        for (std::size_t end = start + 78; end + 2 <= bytes.size(); end += 80)
            bytes.replace(end, 2, "\r\n");
    }
    return bytes;
}

// The size comes from `fstat`; an interrupted read is retried, while end of file or another error
// ends the loop and the bytes read so far are returned.
std::string readWholeFile(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        fail("open " + name);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        fail("fstat " + name);
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got <= 0 && !(got < 0 && errno == EINTR))
            break;
        if (got > 0)
            done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    // Trims to what was read, in case the file came up short of its `fstat` size.
    bytes.resize(done);
    return bytes;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        fail("create " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // `fclose` runs even after a short write, and its own result is checked because buffered bytes
    // are written out there.
    if (std::fclose(file) != 0 || !written)
        fail("write " + path);
}

// Exact multiples print as whole numbers, the rest with one decimal: 65536 gives "64 KiB", 1572864
// "1.5 MiB", 1536 "1.5 KiB", 1000 "1000 B".
std::string sizeName(std::size_t bytes)
{
    char text[32];
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        std::snprintf(text, sizeof text, "%zu MiB", bytes >> 20);
    else if (bytes >= (1u << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1u << 20));
    else if (bytes >= 1024 && bytes % 1024 == 0)
        std::snprintf(text, sizeof text, "%zu KiB", bytes >> 10);
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%zu B", bytes);
    return text;
}

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin-bench-XXXXXX").string();
    // `mkdtemp` replaces the XXXXXX in place and creates the directory, so `pattern` becomes the
    // real path.
    if (!::mkdtemp(pattern.data()))
        fail("mkdtemp");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // Moves out first, as the benchmarks chdir into the directory; errors are swallowed so that
    // the destructor never throws.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::enter(const std::string& subdirectory) const
{
    // An empty name means the scratch directory itself; `create_directories` accepts one that
    // already exists.
    const std::filesystem::path place = subdirectory.empty() ? path_ : path_ + "/" + subdirectory;
    std::filesystem::create_directories(place);
    std::filesystem::current_path(place);
}

}  // namespace bench
