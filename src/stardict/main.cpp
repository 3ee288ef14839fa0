// tarvelin-stardict ARCHIVE OUTPUT: writes the StarDict edition of the dictionary in ARCHIVE
// (tarvelin.ifo, .idx, .dict.dz, .syn) into the folder OUTPUT. The files are made in a folder of
// their own beside them and moved into place only when all four are whole.
#include "edition.h"
#include "edition/output.h"

#include <cstdio>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "tarvelin";

void exportEdition(const fs::path& folder, const fs::path& output)
{
    const edition::Archive archive = edition::loadArchive(folder);
    const stardict::BookInfo book{
        "Тавремин: словарь компьютерного сленга", "Кродек", "krodek@example.org", "www.example.org", archive.about};
    const stardict::Edition edition = edition::fromArchive(
        folder, archive, [&](const auto& sections) { return stardict::buildEdition(sections, book); });

    const std::string name = kName;
    // dictzip cuts the articles into chunks that a client can inflate one at a time.
    edition::replaceFiles(output, {name + ".idx", name + ".syn", name + ".dict.dz", name + ".ifo"},
                          [&](const fs::path& work) {
                              edition::writeFile(work / (name + ".ifo"), edition.ifo);
                              edition::writeFile(work / (name + ".idx"), edition.idx);
                              edition::writeFile(work / (name + ".syn"), edition.syn);
                              edition::writeFile(work / (name + ".dict"), edition.dict);
                              edition::compress(work / (name + ".dict"));
                          });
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
