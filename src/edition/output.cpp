/*
 * Reads the archive's section files, keeping the word and smiley sections as texts and turning the
 * about-text's first paragraph from Windows-1251 into UTF-8. Runs the finishing tools with
 * posix_spawnp, sending their output to a log that becomes the failure's message. replaceFiles
 * builds the files in a fresh folder under output, renames them into place and then removes that
 * folder.
 */
#include "output.h"

#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace edition {

namespace fs = std::filesystem;

namespace {

// The size limit handed to loadTextFile for each section file: 1 << 20 bytes, 1 MiB.
constexpr std::size_t kLargestSection = 1 << 20;
// Codes of the two sections left out of archive.sections; the about-text only supplies
// archive.about.
constexpr int kAboutText = 29;
constexpr int kJokes = 30;

std::string load(const fs::path& folder, const content::Section& section)
{
    const fs::path path = folder / std::string(section.fileName);
    try {
        return content::loadTextFile(path.string(), kLargestSection);
    } catch (const content::ArchiveError& error) {
        throw Failure(path.string() + ": " + error.what());
    }
}

} // namespace

Archive loadArchive(const fs::path& folder)
{
    Archive archive;
    for (const content::Section& section : content::sections()) {
        // The remaining sections keep the catalogue's order.
        if (section.code != kAboutText && section.code != kJokes)
            archive.sections.push_back({ std::string(section.fileName), load(folder, section) });
    }
    // sectionOfCode returns nullptr only for codes no section has, and 29 lies in the catalogue's
    // range 0..30.
    archive.about = content::cp1251ToUtf8(content::firstParagraph(load(folder, *content::sectionOfCode(kAboutText))));
    return archive;
}

void run(const std::vector<std::string>& arguments, const fs::path& input, const fs::path& log)
{
    // argv points into the strings of arguments, so they must outlive the spawn; posix_spawnp
    // needs the trailing nullptr.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // An empty input, as compress passes, leaves the child's standard input as the parent's;
    // descriptor 1 then opens the log, truncated, and 2 becomes a copy of it.
    if (!input.empty())
        ::posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp reports failure as a non-zero return, for example when the program is not on
    // the search path.
    if (spawned != 0)
        throw Failure("cannot run " + arguments[0] + " (Debian's package " + arguments[0] + ")");
    int status = 0;
    // A failed wait, a child ended by a signal or a non-zero exit all throw with the log's whole
    // text; arguments.back() names the file worked on.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream said(log);
        throw Failure(arguments[0] + " failed on " + arguments.back() + ": "
            + std::string(std::istreambuf_iterator<char>(said), {}));
    }
}

void compress(const fs::path& file)
{
    run({ "dictzip", "--no-name", file.string() }, {}, file.string() + ".log");
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    // close flushes the stream, so checking after it also catches write errors that appear only on
    // flush.
    if (!file)
        throw Failure("cannot write " + path.string());
}

void replaceFiles(
    const fs::path& output, const std::vector<std::string>& names, const std::function<void(const fs::path&)>& make)
{
    fs::create_directories(output);
    // mkdtemp rewrites the six X's in place and creates the folder, hence the mutable string;
    // inside output, the later renames stay on one filesystem.
    std::string pattern = (output / ".tarvelin-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Failure("cannot make a folder in " + output.string());
    const fs::path work = pattern;
    try {
        make(work);
        for (const std::string& name : names)
            fs::rename(work / name, output / name);
    } catch (...) {
        // Errors are ignored here so that make's exception, not a removal error, is the one
        // rethrown.
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw;
    }
    fs::remove_all(work);
}

} // namespace edition
