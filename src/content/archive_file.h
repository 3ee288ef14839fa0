// Reading one file of the text archive, whole, for the text view.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace content {

// The two ways reading a section file fails; what() is the message the user is shown.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns every line end (CR LF, a lone CR, a lone LF) into CR LF and ends the text at its
// first NUL byte.
std::string normalizeLineEnds(std::string bytes);

// The file's text ready for the text view: its line ends turned into CR LF, ended at its
// first NUL. The name is used as given, so a bare name is looked up in the current working
// directory. While the file is read, a shared lock keeps cooperating writers out; a file
// that is not a regular one (a directory, a FIFO, a device) is refused rather than read.
// Throws ArchiveError "Cannot open file <name>" when the file cannot be opened, and
// "Text exceeds memo capacity" when its size, or its text, exceeds `capacity` bytes.
// The file is closed before this returns or throws.
std::string loadTextFile(const std::string& name, std::size_t capacity);

}  // namespace content
