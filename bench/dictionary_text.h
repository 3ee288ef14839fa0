// Files of dictionary-like text for the benchmarks, and the places they are written to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

enum class LineEnd { CrLf, Lf };

// Entries in the dictionary's own shape (headword, a run of dots, a definition that goes on
// over a line or two), in Windows-1251, exactly `size` bytes long. The text starts with
// `firstLine` when one is given, so that it can pass for a section's file. Different seeds
// give different texts.
std::string dictionaryText(std::size_t size, LineEnd lineEnd, std::string_view firstLine, unsigned seed);

// What a file may hold besides the dictionary's own kind of text: the kinds that cost the text
// view most to lay out, as many lines of 80 bytes or as one long line.
enum class TextKind { Dictionary, MixedScripts, Tabs, ControlBytes, Byte98, RandomBytes };
enum class TextShape { Lines, OneLine };
inline constexpr TextKind kTextKinds[] = {TextKind::Dictionary,   TextKind::MixedScripts, TextKind::Tabs,
                                          TextKind::ControlBytes, TextKind::Byte98,       TextKind::RandomBytes};
// "Latin and Cyrillic alternating", "tabs", ...
const char* textKindName(TextKind kind);

// `size` bytes of that kind, without NUL (which would end the text), starting with firstLine
// and CR LF when one is given.
std::string textOfKind(TextKind kind, TextShape shape, std::size_t size, std::string_view firstLine = {});

// The whole file, as the fastest plain reader gets it: open, fstat, one read into a string.
std::string readWholeFile(const std::string& name);
void writeFile(const std::string& path, std::string_view bytes);

// "64 KiB", "4 MiB", "1.5 MiB".
std::string sizeName(std::size_t bytes);

// A fresh directory under the system's temporary one, removed with everything in it when this
// goes; the benchmarks' files are looked up by bare name, so they chdir into it.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Makes the directory (or a subdirectory of it) the current one.
    void enter(const std::string& subdirectory = {}) const;

private:
    std::string path_;
};

}  // namespace bench
