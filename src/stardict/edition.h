// The dictionary as a StarDict 3.0.0 edition, the format that sdcv, GoldenDict, StarDict and
// KOReader read: an article for every headword, a synonym for every entry that only refers.
// The articles are XDXF, each reference a <kref> link that GoldenDict follows and sdcv strips.
#pragma once

#include "content/book.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stardict {

using content::SectionText;

// What the edition says of itself, in UTF-8.
struct BookInfo {
    std::string bookName;
    std::string author;
    std::string email;
    std::string website;
    std::string description;
};

// The four files; the articles still uncompressed.
struct Edition {
    std::string ifo;
    std::string idx;
    std::string dict;
    std::string syn;
    std::size_t wordCount = 0;
    std::size_t synonymCount = 0;
};

// "00001.Z:12: ..." for a line that cannot be read, a reference that leads nowhere or variants
// in a circle.
using ExportError = content::BookError;

// The same sections give the same bytes.
Edition buildEdition(const std::vector<SectionText>& sections, const BookInfo& book);

// StarDict's order of words, in which its clients search the index: ASCII letters folded to lower
// case first, then the plain bytes of the UTF-8 text.
bool precedes(std::string_view first, std::string_view second);

}  // namespace stardict
