// Windows-1251 as the C library's iconv knows it, read when the test runs: a source for the
// code page that owes nothing to the program's own table. Used by the tests and the fuzzer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <iconv.h>

namespace reference {

// The character of every byte, or nothing where iconv knows none (0x98 is the code page's
// one hole). Aborts when iconv has no Windows-1251 at all: without it nothing is checked.
inline std::array<std::optional<char32_t>, 256> cp1251ByIconv()
{
    const iconv_t converter = ::iconv_open("UTF-32LE", "CP1251");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv knows no CP1251 here: the code page cannot be checked\n");
        std::abort();
    }
    std::array<std::optional<char32_t>, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* inCursor = &in;
        char* outCursor = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(converter, &inCursor, &inLeft, &outCursor, &outLeft) != static_cast<std::size_t>(-1) &&
            outLeft == 0)
            table[byte] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | std::uint32_t(out[3]) << 24);
    }
    ::iconv_close(converter);
    return table;
}

}  // namespace reference
