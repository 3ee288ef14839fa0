// tarvelin-stardict ARCHIVE OUTPUT: writes the StarDict edition of the dictionary in ARCHIVE
// (tarvelin.ifo, .idx, .dict.dz, .syn) into the folder OUTPUT. The files are made in a folder of
// their own beside them and moved into place only when all four are whole.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"
#include "edition.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestSection = 1 << 20;
constexpr int kAboutText = 29;
constexpr int kJokes = 30;
constexpr const char* kName = "tarvelin";

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file)
        throw Failure("cannot write " + path.string());
}

// dictzip cuts the articles into chunks that a client can inflate one at a time; without the
// name and the time in the header, the same articles give the same bytes.
void compress(const fs::path& path)
{
    const std::string file = path.string();
    char program[] = "dictzip";
    char noName[] = "--no-name";
    char* arguments[] = {program, noName, const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        throw Failure("cannot run dictzip (Debian's package dictzip)");
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Failure("dictzip failed on " + file);
}

std::string load(const fs::path& archive, const content::Section& section)
{
    const fs::path path = archive / std::string(section.fileName);
    try {
        return content::loadTextFile(path.string(), kLargestSection);
    } catch (const content::ArchiveError& error) {
        throw Failure(path.string() + ": " + error.what());
    }
}

void exportEdition(const fs::path& archive, const fs::path& output)
{
    std::vector<stardict::SectionText> sections;
    for (const content::Section& section : content::sections()) {
        if (section.code != kAboutText && section.code != kJokes)
            sections.push_back({std::string(section.fileName), load(archive, section)});
    }
    const std::string about = load(archive, *content::sectionOfCode(kAboutText));
    const stardict::BookInfo book{
        "Тавремин: словарь компьютерного сленга", "Кродек", "krodek@example.org", "www.example.org",
        content::cp1251ToUtf8(content::firstParagraph(about))};
    stardict::Edition edition;
    try {
        edition = stardict::buildEdition(sections, book);
    } catch (const stardict::ExportError& error) {
        throw Failure((archive / error.what()).string());
    }

    fs::create_directories(output);
    std::string pattern = (output / ".tarvelin-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Failure("cannot make a folder in " + output.string());
    const fs::path work = pattern;
    const std::string name = kName;
    try {
        writeFile(work / (name + ".ifo"), edition.ifo);
        writeFile(work / (name + ".idx"), edition.idx);
        writeFile(work / (name + ".syn"), edition.syn);
        writeFile(work / (name + ".dict"), edition.dict);
        compress(work / (name + ".dict"));
        for (const char* extension : {".idx", ".syn", ".dict.dz", ".ifo"})
            fs::rename(work / (name + extension), output / (name + extension));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw;
    }
    fs::remove(work);
    std::printf("%s: %zu articles, %zu synonyms\n", (output / (name + ".ifo")).c_str(), edition.wordCount,
                edition.synonymCount);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        exportEdition(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
