// tarvelin-dictd ARCHIVE OUTPUT VERSION: writes the dictd database of the dictionary in ARCHIVE
// (tarvelin.index, tarvelin.dict.dz) into the folder OUTPUT. The files are made in a folder of
// their own beside them and moved into place only when both are whole.
#include "edition.h"
#include "edition/output.h"

#include <cstdio>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "tarvelin";

void exportEdition(const fs::path& folder, const fs::path& output, const std::string& version)
{
    const edition::Archive archive = edition::loadArchive(folder);
    const dictd::BookInfo book { "Тавремин: словарь компьютерного сленга", archive.about, version,
        "Кродек <krodek@example.org>", "https://www.example.org/tarvelin/",
        "CC BY-SA 4.0, https://creativecommons.org/licenses/by-sa/4.0/" };
    const dictd::Edition edition = edition::fromArchive(
        folder, archive, [&](const auto& sections) { return dictd::buildEdition(sections, book); });

    const std::string name = kName;
    edition::replaceFiles(output, { name + ".dict.dz", name + ".index" }, [&](const fs::path& work) {
        edition::writeFile(work / (name + ".txt"), edition.source);
        edition::run(
            dictd::dictfmtArguments(book, (work / name).string()), work / (name + ".txt"), work / "dictfmt.log");
        edition::compress(work / (name + ".dict"));
    });
    std::printf("%s: %zu articles, %zu variants\n", (output / (name + ".index")).c_str(), edition.articleCount,
        edition.variantCount);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTPUT VERSION\n", argv[0]);
        return 2;
    }
    try {
        exportEdition(argv[1], argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
