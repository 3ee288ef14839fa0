// The fixed catalogue of the dictionary's 31 sections.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace content {

struct Section {
    int code;                      // 0..30
    std::string_view fileName;     // the code as five binary digits and ".Z"
    std::string_view trigger;      // the control of the main window whose click opens it
    std::string_view titleSuffix;  // Windows-1251; empty for the one section without a suffix
    std::string_view markerLine;   // Windows-1251; the exact first line of the section's file
};

inline constexpr int kSectionCount = 31;

const std::array<Section, kSectionCount>& sections();

// nullptr when no section has that code or trigger (code 31 has none).
const Section* sectionOfCode(int code);
const Section* sectionOfTrigger(std::string_view trigger);

// "00000.Z" for 0 up to "11111.Z" for 31.
std::string fileNameOfCode(int code);

// Windows-1251: the base caption, or the base caption, " - " and the suffix.
std::string windowTitle(const Section& section);

std::string_view baseCaption();

}  // namespace content
