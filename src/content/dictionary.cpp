/*
 * Reads a section's Windows-1251 text into entries. A line of headword, dots and definition starts
 * an entry, lines indented with a space continue it, and a blank line or a heading ending in a
 * colon closes it. On closing, the definition is searched for phrases after leads such as "См. ",
 * and an entry that is only one such reference becomes a redirect.
 */
#include "dictionary.h"

#include "cp1251.h"

#include <algorithm>
#include <array>
#include <optional>

namespace content {

namespace {

using namespace literals;

constexpr std::size_t kFewestDots = 3;

// Strips spaces only; a text of nothing but spaces gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct EntryLine {
    std::string_view headword;
    std::string_view definition;
};

// "Headword ..... Definition": the first run of at least three dots with a space on each side
// and something after it. Two spaces before the dots are tolerated (one marker line has them).
std::optional<EntryLine> entryLine(std::string_view line)
{
    // Searching from index 1 leaves at least one byte for the headword. In "Емеля ..... См. Мыло."
    // the space at 5 is followed by five dots, so after is 11, a space before 'С'. Too few dots,
    // nothing after them, or two spaces after them moves on to the next candidate.
    for (std::size_t space = line.find(" ...", 1); space != std::string_view::npos;
         space = line.find(" ...", space + 1)) {
        std::size_t after = space + 1;
        while (after < line.size() && line[after] == '.')
            ++after;
        if (after - space - 1 < kFewestDots || after + 1 >= line.size() || line[after] != ' ' || line[after + 1] == ' ')
            continue;
        return EntryLine { trimmed(line.substr(0, space)), trimmed(line.substr(after + 1)) };
    }
    return std::nullopt;
}

// Calls visit(line, number) for each line, counting from 1; CR LF, a lone CR and a lone LF each
// end a line. Stops early when visit returns false.
template <class Visit>
void forEachLine(std::string_view text, Visit visit)
{
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // CR LF is skipped as one end. A final line end starts no empty last line, and an empty
        // text makes no call.
        start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
        if (!visit(line, ++number))
            return;
    }
}

// A line broken after a word's own hyphen ("видео-" / "файл") joins without a space.
void appendLine(std::string& definition, std::string_view line)
{
    // A dash after a space, or a lone "-", still gets a space after it.
    const bool brokenAtHyphen = definition.size() >= 2 && definition.back() == '-' && definition.end()[-2] != ' ';
    if (!definition.empty() && !brokenAtHyphen)
        definition += ' ';
    definition += line;
}

bool isBoundary(char before)
{
    return before == ' ' || before == '(' || before == '"';
}

} // namespace

std::vector<Reference> referencesIn(std::string_view definition)
{
    static constexpr std::array kLeads
        = { u8"См. "_cp1251, u8"см. "_cp1251, u8"То же, что "_cp1251, u8"то же, что "_cp1251 };
    static constexpr std::array kFillers = { u8"также "_cp1251, u8"и "_cp1251 };
    std::vector<Reference> references;
    for (const std::string_view lead : kLeads) {
        for (std::size_t at = definition.find(lead); at != std::string_view::npos; at = definition.find(lead, at + 1)) {
            // A lead counts only at the start of the definition or after a space, "(" or '"'.
            if (at > 0 && !isBoundary(definition[at - 1]))
                continue;
            std::string_view rest = definition.substr(at + lead.size());
            // Each filler is stripped at most once, in this order: "также и X" leaves "X".
            for (const std::string_view filler : kFillers) {
                if (rest.starts_with(filler))
                    rest.remove_prefix(filler.size());
            }
            // The phrase ends at punctuation, or at the dash before an origin ("... - от alt").
            rest = rest.substr(0, rest.find_first_of(".,;:()\"!?"));
            const std::string_view target = trimmed(rest.substr(0, rest.find(" - ")));
            // target is a view into definition, so the pointer difference is its byte offset.
            if (!target.empty())
                references.push_back({std::size_t(target.data() - definition.data()), target.size()});
        }
    }
    std::sort(references.begin(), references.end(),
              [](const Reference& a, const Reference& b) { return a.at < b.at; });
    return references;
}

namespace {

// "См. X." and nothing else: the entry is only another name of X.
std::string redirectOf(std::string_view definition, const std::vector<std::string>& references)
{
    const std::string_view see = u8"См. "_cp1251;
    // Only a capital "См. " at the very start qualifies, and the rest, less one final dot, must
    // equal the sole reference. "См. Мыло." gives "Мыло", while "См. также Мыло." stays an
    // article, marked by the empty result.
    if (references.size() != 1 || !definition.starts_with(see))
        return {};
    definition.remove_prefix(see.size());
    if (definition.ends_with('.'))
        definition.remove_suffix(1);
    return definition == references.front() ? references.front() : std::string();
}

} // namespace

std::vector<Entry> parseEntries(std::string_view text)
{
    std::vector<Entry> entries;
    bool open = false; // whether a continuation line belongs to the last entry
    // Runs once the definition is whole, after all its continuation lines. With no entry open it
    // only resets the flag, so extra calls are harmless.
    auto finish = [&] {
        if (open) {
            Entry& entry = entries.back();
            for (const Reference& reference : referencesIn(entry.definition))
                entry.references.push_back(entry.definition.substr(reference.at, reference.size));
            entry.redirect = redirectOf(entry.definition, entry.references);
        }
        open = false;
    };

    forEachLine(text, [&](std::string_view line, int number) {
        if (trimmed(line).empty()) {
            finish();
        } else if (line.front() == ' ') {
            if (!open)
                throw EntryError(number, "a continued definition without an entry");
            appendLine(entries.back().definition, trimmed(line));
        } else if (const auto entry = entryLine(line)) {
            finish();
            entries.push_back({std::string(entry->headword), std::string(entry->definition), {}, {}, number});
            open = true;
        } else if (line.back() == ':') {
            finish();
        } else {
            throw EntryError(number, "neither an entry (headword, dots, definition) nor a heading");
        }
        return true;
    });
    finish();
    return entries;
}

std::string firstParagraph(std::string_view text)
{
    std::string paragraph;
    forEachLine(text, [&](std::string_view line, int number) {
        line = trimmed(line);
        if (number > 1 && !line.empty())
            appendLine(paragraph, line);
        return line.empty() ? paragraph.empty() : true;
    });
    return paragraph;
}

std::string alphabeticalKey(std::string_view headword)
{
    std::string key;
    for (const char byte : headword) {
        const auto code = static_cast<unsigned char>(byte);
        const bool digit = code >= '0' && code <= '9';
        const bool latin = (code | 0x20) >= 'a' && (code | 0x20) <= 'z';
        // Spaces, hyphens and other punctuation drop out, so "Видео-файл" and "видеофайл" get the
        // same key.
        if (digit || latin || code >= 0xC0)
            key += toLowerCp1251(byte);
    }
    return key;
}

} // namespace content
