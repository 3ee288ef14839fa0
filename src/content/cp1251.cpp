/*
 * Whole-text forms of the single-byte decoder and encoder: each byte gives exactly one UTF-16
 * unit, and each unit that Windows-1251 carries gives exactly one byte.
 */
#include "cp1251.h"

namespace content {

void decodeCp1251(std::string_view bytes, char16_t* out)
{
    for (const char byte : bytes)
        *out++ = decodeCp1251(static_cast<unsigned char>(byte));
}

std::u16string decodeCp1251(std::string_view bytes)
{
    // Sized first and then filled by the pointer form, which writes one unit per byte.
    std::u16string text(bytes.size(), u'\0');
    decodeCp1251(bytes, text.data());
    return text;
}

std::string lowerCaseCp1251(std::string text)
{
    for (char& byte : text)
        byte = toLowerCp1251(byte);
    return text;
}

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const char16_t unit = decodeCp1251(static_cast<unsigned char>(byte));  // never a surrogate
        // Encoded to UTF-8 by hand: U+0410 becomes 0xD0 0x90, and units from U+0800 up take three
        // bytes.
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> encodeCp1251(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t unit : text) {
        const auto byte = encodeCp1251(char32_t(unit));
        // One unit without a byte fails the whole text rather than being dropped.
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace content
