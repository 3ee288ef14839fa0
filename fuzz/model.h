// The plain model that both fuzz targets check the program against: kept apart from the
// program's own code, so that a shortcut there cannot hide behind the same shortcut here.
#pragma once

#include "cp1251_reference.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace model {

// Windows-1251 as iconv knows it, read when the target starts. The one hole of the code page,
// 0x98, where iconv knows no character, is ours to fill: U+0098, which no other byte gives.
inline const std::array<char16_t, 256>& characters()
{
    static const std::array<char16_t, 256> table = [] {
        const auto iconv = reference::cp1251ByIconv();
        std::array<char16_t, 256> decoded{};
        for (int byte = 0; byte < 256; ++byte) {
            if (byte == 0x98 && !iconv[byte]) {
                decoded[byte] = u'\u0098';
            } else if (iconv[byte] && *iconv[byte] <= 0xFFFF) {
                decoded[byte] = char16_t(*iconv[byte]);
            } else {
                std::fprintf(stderr, "fuzz model: iconv's Windows-1251 has a hole other than 0x98\n");
                std::abort();
            }
        }
        return decoded;
    }();
    return table;
}

inline char16_t decode(unsigned char byte)
{
    return characters()[byte];
}

// The file's first line, read from the raw bytes: everything before a CR, an LF or a NUL.
inline std::string firstLine(std::string_view bytes)
{
    std::string line;
    for (const char byte : bytes) {
        if (byte == '\0' || byte == '\r' || byte == '\n')
            break;
        line += byte;
    }
    return line;
}

}  // namespace model
