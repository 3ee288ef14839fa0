// Windows-1251, the single-byte code page of every text of the dictionary.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace content {

// The byte 0x98 has no character in Windows-1251. It decodes to U+0098, which no other byte
// decodes to, so that two decoded texts are equal exactly when their bytes are.
inline constexpr std::array<char16_t, 128> kCp1251HighHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
};

constexpr char16_t decodeCp1251(unsigned char byte)
{
    return byte < 0x80 ? char16_t(byte) : kCp1251HighHalf[byte - 0x80];
}

// The byte of a character, or nothing when Windows-1251 has none for it.
constexpr std::optional<unsigned char> encodeCp1251(char32_t character)
{
    if (character < 0x80)
        return static_cast<unsigned char>(character);
    for (std::size_t index = 0; index < kCp1251HighHalf.size(); ++index) {
        if (kCp1251HighHalf[index] == character)
            return static_cast<unsigned char>(0x80 + index);
    }
    return std::nullopt;
}

// The lower-case letter of a Latin or Russian capital; every other byte as it is.
constexpr char toLowerCp1251(char byte)
{
    const auto code = static_cast<unsigned char>(byte);
    if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDF))
        return static_cast<char>(code + 0x20);
    if (code == 0xA8)  // Ё
        return static_cast<char>(0xB8);
    return byte;
}

// The text with every Latin and Russian capital in lower case: how headwords are matched.
std::string lowerCaseCp1251(std::string text);

// Writes bytes.size() UTF-16 units to out.
void decodeCp1251(std::string_view bytes, char16_t* out);
std::u16string decodeCp1251(std::string_view bytes);

// The same text in UTF-8.
std::string cp1251ToUtf8(std::string_view bytes);

// Nothing when the text holds a character that Windows-1251 cannot carry.
std::optional<std::string> encodeCp1251(std::u16string_view text);

// A UTF-8 literal of the source, converted to Windows-1251 bytes while compiling:
// u8"Буква"_cp1251 is a std::string_view of five bytes. A character without a byte
// in Windows-1251 stops the build.
template <std::size_t N>
struct Utf8Literal {
    char8_t text[N]{};
    consteval Utf8Literal(const char8_t (&literal)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
};

template <std::size_t N>
struct Cp1251Bytes {
    std::array<char, N> bytes{};
    std::size_t size = 0;
};

template <std::size_t N>
consteval Cp1251Bytes<N> convertUtf8Literal(const Utf8Literal<N>& literal)
{
    Cp1251Bytes<N> result;
    std::size_t i = 0;
    while (i + 1 < N) {  // the last unit is the terminating zero
        const unsigned lead = literal.text[i];
        char32_t character = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            character = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            character = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            character = lead & 0x0F;
            length = 3;
        } else {
            throw "a character outside Windows-1251 in a literal";
        }
        for (std::size_t k = 1; k < length; ++k)
            character = (character << 6) | (literal.text[i + k] & 0x3F);
        const auto byte = encodeCp1251(character);
        if (!byte)
            throw "a character outside Windows-1251 in a literal";
        result.bytes[result.size++] = static_cast<char>(*byte);
        i += length;
    }
    return result;
}

template <Utf8Literal Literal>
struct Cp1251Storage {
    static constexpr Cp1251Bytes converted = convertUtf8Literal(Literal);
};

inline namespace literals {
template <Utf8Literal Literal>
constexpr std::string_view operator""_cp1251()
{
    return {Cp1251Storage<Literal>::converted.bytes.data(), Cp1251Storage<Literal>::converted.size};
}
}  // namespace literals

}  // namespace content
