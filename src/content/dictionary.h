// The entries of the dictionary's word sections (the letters, the Latin words) and its smileys.
//
// An entry starts a line with its headword, one space, a run of dots, one space and its
// definition; the definition goes on over the following lines that start with a space. A blank
// line ends an entry, and a line ending in a colon is a group heading (the smileys have them).
// "См. X" and "То же, что X" in a definition refer to the headword X.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct Entry {
    std::string headword; // Windows-1251, as written
    std::string definition; // its lines joined as a reader reads them
    std::vector<std::string> references; // the headwords it refers to, as written
    std::string redirect; // the one headword its whole definition sends to, if any
    int line = 0; // where the headword stands, counting from 1
};

// A line that is neither an entry, nor a continuation, nor a heading, nor blank.
class EntryError : public std::runtime_error {
public:
    EntryError(int line, const std::string& message)
        : std::runtime_error(message)
        , line_(line)
    {
    }
    int line() const { return line_; }

private:
    int line_;
};

// Where a reference's headword stands in a definition: bytes [at, at + size).
struct Reference {
    std::size_t at = 0;
    std::size_t size = 0;
};

// The references of a definition, in the order they stand: "См. X", "См. также X",
// "То же, что X", "То же, что и X"; X runs to the end of its phrase.
std::vector<Reference> referencesIn(std::string_view definition);

// The entries of a section's text (Windows-1251, any line ends), in the order they stand.
// Throws EntryError at the first line it cannot read.
std::vector<Entry> parseEntries(std::string_view text);

// The about-text's first paragraph after its title line, its lines joined as a reader reads them.
std::string firstParagraph(std::string_view text);

// The headword in the dictionary's alphabetical order: letters and digits only, lower case.
// Windows-1251 puts digits before Latin letters before Russian ones, each in alphabet order.
std::string alphabeticalKey(std::string_view headword);

} // namespace content
