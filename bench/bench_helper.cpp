// What scripts/bench.sh needs to know of the program and its files:
//   bench_helper capacity             the text view's capacity in bytes
//   bench_helper trigger FILE         "x y": where in the main window to click to open FILE
//   bench_helper section CODE BYTES PATH
//                                     writes a section file of BYTES bytes for section CODE
#include "About.h"
#include "Main.h"
#include "content/sections.h"
#include "dictionary_text.h"
#include "forms/application.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_helper capacity | trigger FILE | section CODE BYTES PATH\n");
    return 2;
}

const content::Section* sectionOfFile(const std::string& name)
{
    for (const content::Section& row : content::sections()) {
        if (row.fileName == name)
            return &row;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "capacity" && argc == 2) {
        std::printf("%zu\n", forms::Memo::kCapacity);
        return 0;
    }
    if (command == "section" && argc == 5) {
        const content::Section* row = content::sectionOfCode(std::atoi(argv[2]));
        if (!row)
            return usage();
        const std::size_t size = std::strtoull(argv[3], nullptr, 10);
        bench::writeFile(argv[4], bench::dictionaryText(size, bench::LineEnd::CrLf, row->markerLine, unsigned(size)));
        return 0;
    }
    if (command == "trigger" && argc == 3) {
        const content::Section* row = sectionOfFile(argv[2]);
        if (!row)
            return usage();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        forms::Application application;
        Application->Initialize();
        Application->CreateForm(Mainbox);
        const forms::Control* trigger = Mainbox->FindControl(row->trigger);
        if (!trigger)
            return 1;
        const QPoint centre = trigger->BoundsRect().center();
        std::printf("%d %d\n", centre.x(), centre.y());
        return 0;
    }
    return usage();
}
