#include "cp1251.h"

namespace content {

void decodeCp1251(std::string_view bytes, char16_t* out)
{
    for (const char byte : bytes)
        *out++ = decodeCp1251(static_cast<unsigned char>(byte));
}

std::u16string decodeCp1251(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    decodeCp1251(bytes, text.data());
    return text;
}

std::optional<std::string> encodeCp1251(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t unit : text) {
        const auto byte = encodeCp1251(char32_t(unit));
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace content
