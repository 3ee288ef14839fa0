// Feeds arbitrary bytes through the content layer's loading path and checks every result
// against a plain model of the same rules, kept deliberately simple and separate from the
// loader, so that a clever shortcut in the loader cannot hide behind the same shortcut here.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/sections.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- The model -------------------------------------------------------------------------

// Windows-1251 from 0x80 to 0xBF, written out from the code page's published chart. The one
// hole of the code page, 0x98, is taken as U+0098. From 0xC0 on come А..я in order.
constexpr char16_t kModelHighQuarter[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char16_t modelDecode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte < 0xC0)
        return kModelHighQuarter[byte - 0x80];
    return char16_t(0x0410 + (byte - 0xC0));
}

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
            if (modelDecode(static_cast<unsigned char>(byte)) == character) {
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

// The file's first line, read from the raw bytes: everything before a CR, an LF or a NUL.
std::string modelFirstLine(std::string_view bytes)
{
    std::string line;
    for (const char byte : bytes) {
        if (byte == '\0' || byte == '\r' || byte == '\n')
            break;
        line += byte;
    }
    return line;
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
        CHECK(decoded[i] == modelDecode(static_cast<unsigned char>(text[i])), input);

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
        if (character != modelDecode(static_cast<unsigned char>(byte)))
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

    const std::string modelLine = modelFirstLine(input);
    for (const content::Section& section : content::sections()) {
        const bool matches = *firstLineBytes == section.markerLine;
        CHECK(matches == modelSameBytes(modelLine, section.markerLine), input);
    }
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

    static unsigned inputs = 0;
    if (inputs++ % kLoadEvery == 0)
        checkLoad(input, expected);
    return 0;
}
