/*
 * Builds a Book in two passes over the entries of all sections. The first indexes each lower-cased
 * headword, keeping the first entry that has it, and opens an article for every entry without a
 * redirect. The second fills those articles in the same order, converting text to UTF-8 and
 * resolving each reference and each variant through the chain of redirects.
 */
#include "book.h"

#include "cp1251.h"
#include "dictionary.h"

#include <map>

namespace content {

namespace {

// An entry as it stands in the archive, for messages.
struct Located {
    Entry entry;
    std::string where; // "00001.Z:12"
};

std::string quoted(const std::string& headword)
{
    // Headwords are Windows-1251 and messages are UTF-8, hence the conversion.
    return '"' + cp1251ToUtf8(headword) + '"';
}

} // namespace

Book readBook(const std::vector<SectionText>& sections)
{
    std::vector<Located> entries;
    for (const SectionText& section : sections) {
        try {
            for (Entry& entry : parseEntries(section.text)) {
                std::string where = section.fileName + ':' + std::to_string(entry.line);
                entries.push_back({ std::move(entry), std::move(where) });
            }
        } catch (const EntryError& error) {
            // An EntryError knows only its line within the section, so the file name is added
            // here.
            throw BookError(section.fileName + ':' + std::to_string(error.line()) + ": " + error.what());
        }
    }

    // Headwords in lower case, as a reader may write them: the entry, and its article if it has one.
    std::map<std::string, std::size_t> entryOf;
    std::map<std::string, std::size_t> articleOf;
    Book book;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index].entry;
        // emplace leaves an existing key alone, so the first entry with a headword is the one
        // found.
        entryOf.emplace(lowerCaseCp1251(entry.headword), index);
        if (entry.redirect.empty()) {
            articleOf.emplace(lowerCaseCp1251(entry.headword), book.articles.size());
            book.articles.push_back({ cp1251ToUtf8(entry.headword), {}, {}, entries[index].where });
        }
    }

    // The article a headword stands for: its own, or the one at the end of its variants' chain.
    const auto articleFor = [&](const std::string& headword, const Located& from) {
        std::string key = lowerCaseCp1251(headword);
        for (std::size_t steps = 0;; ++steps) {
            const auto named = entryOf.find(key);
            if (named == entryOf.end())
                throw BookError(from.where + ": " + quoted(from.entry.headword) + " refers to " + quoted(headword)
                    + ", which no entry has");
            const Entry& entry = entries[named->second].entry;
            if (entry.redirect.empty())
                return articleOf.at(key);
            // A chain longer than the number of entries must revisit one, so it is reported rather
            // than followed for ever.
            if (steps > entries.size())
                throw BookError(
                    from.where + ": the references from " + quoted(from.entry.headword) + " go round in a circle");
            key = lowerCaseCp1251(entry.redirect);
        }
    };

    std::size_t next = 0;
    for (const Located& located : entries) {
        const Entry& entry = located.entry;
        if (!entry.redirect.empty()) {
            book.variants.push_back(
                { cp1251ToUtf8(entry.headword), articleFor(entry.redirect, located), located.where });
            continue;
        }
        // Both passes skip the same redirect entries, so next lands on the article opened for this
        // entry.
        Article& article = book.articles[next++];
        std::size_t done = 0; // of the definition in Windows-1251
        for (const Reference& reference : referencesIn(entry.definition)) {
            // references come sorted by position, so one starting inside the text already linked
            // is dropped.
            if (reference.at < done)
                continue; // one phrase read two ways
            const std::string written = entry.definition.substr(reference.at, reference.size);
            article.definition += cp1251ToUtf8(std::string_view(entry.definition).substr(done, reference.at - done));
            Link link;
            // Offsets count UTF-8 bytes, not Windows-1251 ones: in "См. Мыло" the reference at 4,
            // 4 bytes long, becomes a link at 6 spanning 8, as each Cyrillic letter takes two
            // bytes.
            link.at = article.definition.size();
            article.definition += cp1251ToUtf8(written);
            link.size = article.definition.size() - link.at;
            link.article = articleFor(written, located);
            article.links.push_back(std::move(link));
            done = reference.at + reference.size;
        }
        article.definition += cp1251ToUtf8(std::string_view(entry.definition).substr(done));
    }
    return book;
}

} // namespace content
