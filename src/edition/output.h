// What every edition program shares: reading the archive's sections, running the tools that
// finish the files (dictzip, dictfmt), and putting the files in place whole or not at all.
#pragma once

#include "content/book.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace edition {

// Ends the program with its message.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Archive {
    std::vector<content::SectionText> sections; // the words and the smileys
    std::string about; // the about-text's first paragraph, UTF-8
};

// Throws Failure naming the file that cannot be read.
Archive loadArchive(const std::filesystem::path& folder);

// Calls make(section texts), naming the archive's file and line in the failure it throws for
// content::BookError.
template <class Make> auto fromArchive(const std::filesystem::path& folder, const Archive& archive, Make make)
{
    try {
        return make(archive.sections);
    } catch (const content::BookError& error) {
        throw Failure((folder / error.what()).string());
    }
}

// Runs a program found on the search path, standard input from the file input when it is given,
// what it says into the file log: progress reports ("100 headwords") have no place in a build's
// output. Throws Failure with what it said unless it ends with status 0.
void run(
    const std::vector<std::string>& arguments, const std::filesystem::path& input, const std::filesystem::path& log);

// dictzip without the name and the time in the header: the same text gives the same bytes.
void compress(const std::filesystem::path& file);

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// make(folder) writes the files into a new folder of its own beside them; then the files named go
// into output in the order named, and the folder goes. When make throws, output is left as it was.
void replaceFiles(const std::filesystem::path& output, const std::vector<std::string>& names,
    const std::function<void(const std::filesystem::path&)>& make);

} // namespace edition
