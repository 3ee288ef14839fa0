// The dictionary as a database of a DICT server (dictd, RFC 2229), in the form dictfmt reads:
// each article under its headword and its variants, its text the headword's line and the
// definition as one paragraph; a variant answers with its article. dictfmt makes the index in the
// order dictd searches it, dictzip the compressed articles.
#pragma once

#include "content/book.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dictd {

// What the database says of itself (SHOW INFO), in UTF-8.
struct BookInfo {
    std::string name; // the full name, which dict -D lists
    std::string about; // the about-text's first paragraph
    std::string version; // the edition
    std::string author;
    std::string website;
    std::string licence;
};

struct Edition {
    std::string source; // dictfmt -p's input
    std::size_t articleCount = 0;
    std::size_t variantCount = 0;
};

// The same sections give the same bytes. Throws content::BookError at the first fault.
Edition buildEdition(const std::vector<content::SectionText>& sections, const BookInfo& book);

// dictfmt's command line that makes BASE.index and BASE.dict of the source on its standard input.
std::vector<std::string> dictfmtArguments(const BookInfo& book, const std::string& base);

} // namespace dictd
