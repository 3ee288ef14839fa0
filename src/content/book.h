// The whole dictionary as its editions give it: an article for every entry that explains a word,
// every variant ("Емеля ... См. Мыло.") led to the article at the end of its chain, and every
// reference in an article's text led to the article it names. Every edition is made from this.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {

// A section's text as the loader gives it, and its file's name for messages.
struct SectionText {
    std::string fileName;
    std::string text; // Windows-1251
};

// "00001.Z:12: ..." for a line that cannot be read, a reference that leads nowhere or variants
// that lead round in a circle.
class BookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reference in an article's text: the bytes [at, at + size) of the definition.
struct Link {
    std::size_t at = 0;
    std::size_t size = 0;
    std::size_t article = 0; // the article that explains it, through any variants
};

// All text in UTF-8.
struct Article {
    std::string headword;
    std::string definition;
    std::vector<Link> links; // in the order they stand
    std::string where; // "00001.Z:12", for messages
};

struct Variant {
    std::string headword;
    std::size_t article = 0;
    std::string where;
};

// Articles and variants in the order the sections give them.
struct Book {
    std::vector<Article> articles;
    std::vector<Variant> variants;
};

// Throws BookError at the first fault.
Book readBook(const std::vector<SectionText>& sections);

} // namespace content
