#include "edition.h"

#include "content/cp1251.h"
#include "content/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace stardict {

using content::lowerCaseCp1251;

namespace {

struct Article {
    std::string word;  // UTF-8
    std::string text;  // UTF-8
};

struct Synonym {
    std::string word;    // UTF-8
    std::size_t target;  // the article's place in the index
};

// Where a redirect stands, for messages.
struct Redirect {
    std::string headword;  // Windows-1251
    std::string target;    // Windows-1251
    std::string where;     // "00001.Z:12"
};

void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (const int shift : {24, 16, 8, 0})
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The .ifo holds one key a line: a value may not break it.
std::string oneLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

unsigned char asciiLower(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
}

}  // namespace

bool precedes(std::string_view first, std::string_view second)
{
    const auto folded = [](std::string_view a, std::string_view b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return asciiLower(static_cast<unsigned char>(x)) < asciiLower(static_cast<unsigned char>(y));
        });
    };
    if (folded(first, second))
        return true;
    if (folded(second, first))
        return false;
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

Edition buildEdition(const std::vector<SectionText>& sections, const BookInfo& book)
{
    std::vector<Article> articles;
    std::vector<Redirect> redirects;
    std::map<std::string, std::size_t> articleOf;   // lower-case headword: its article
    std::map<std::string, std::string> redirectOf;  // lower-case headword: where it sends
    for (const SectionText& section : sections) {
        std::vector<content::Entry> entries;
        try {
            entries = content::parseEntries(section.text);
        } catch (const content::EntryError& error) {
            throw ExportError(section.fileName + ':' + std::to_string(error.line()) + ": " + error.what());
        }
        for (content::Entry& entry : entries) {
            const std::string where = section.fileName + ':' + std::to_string(entry.line);
            if (!entry.redirect.empty()) {
                redirectOf.emplace(lowerCaseCp1251(entry.headword), lowerCaseCp1251(entry.redirect));
                redirects.push_back({std::move(entry.headword), std::move(entry.redirect), where});
                continue;
            }
            articleOf.emplace(lowerCaseCp1251(entry.headword), articles.size());
            articles.push_back({content::cp1251ToUtf8(entry.headword), content::cp1251ToUtf8(entry.definition)});
        }
    }

    std::vector<std::size_t> order(articles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return precedes(articles[a].word, articles[b].word); });
    std::vector<std::size_t> placeOf(articles.size());
    for (std::size_t place = 0; place < order.size(); ++place)
        placeOf[order[place]] = place;

    // A variant of a variant leads to the article at the end of the chain.
    std::vector<Synonym> synonyms;
    for (const Redirect& redirect : redirects) {
        std::string target = lowerCaseCp1251(redirect.target);
        for (std::size_t steps = 0; redirectOf.contains(target); ++steps) {
            if (steps > redirects.size())
                throw ExportError(redirect.where + ": the references from \"" +
                                  content::cp1251ToUtf8(redirect.headword) + "\" go round in a circle");
            target = redirectOf.at(target);
        }
        const auto article = articleOf.find(target);
        if (article == articleOf.end())
            throw ExportError(redirect.where + ": \"" + content::cp1251ToUtf8(redirect.headword) + "\" refers to \"" +
                              content::cp1251ToUtf8(redirect.target) + "\", which no entry has");
        synonyms.push_back({content::cp1251ToUtf8(redirect.headword), placeOf[article->second]});
    }
    std::stable_sort(synonyms.begin(), synonyms.end(),
                     [](const Synonym& a, const Synonym& b) { return precedes(a.word, b.word); });

    Edition edition;
    for (const std::size_t index : order) {
        const Article& article = articles[index];
        edition.idx += article.word;
        edition.idx += '\0';
        appendBigEndian(edition.idx, static_cast<std::uint32_t>(edition.dict.size()));
        appendBigEndian(edition.idx, static_cast<std::uint32_t>(article.text.size()));
        edition.dict += article.text;
    }
    for (const Synonym& synonym : synonyms) {
        edition.syn += synonym.word;
        edition.syn += '\0';
        appendBigEndian(edition.syn, static_cast<std::uint32_t>(synonym.target));
    }
    edition.wordCount = articles.size();
    edition.synonymCount = synonyms.size();
    edition.ifo = "StarDict's dict ifo file\nversion=3.0.0\n";
    edition.ifo += "bookname=" + oneLine(book.bookName) + '\n';
    edition.ifo += "wordcount=" + std::to_string(edition.wordCount) + '\n';
    edition.ifo += "synwordcount=" + std::to_string(edition.synonymCount) + '\n';
    edition.ifo += "idxfilesize=" + std::to_string(edition.idx.size()) + '\n';
    edition.ifo += "author=" + oneLine(book.author) + '\n';
    edition.ifo += "email=" + oneLine(book.email) + '\n';
    edition.ifo += "website=" + oneLine(book.website) + '\n';
    edition.ifo += "description=" + oneLine(book.description) + '\n';
    edition.ifo += "sametypesequence=m\n";
    return edition;
}

}  // namespace stardict
