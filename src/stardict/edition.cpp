/*
 * Builds the four StarDict files in memory from the book's sections. Articles are sorted by
 * precedes; each gets an idx entry pointing at its text in dict. Variants become syn entries that
 * point at their article's place in that sorted index. The ifo records the counts and the idx
 * size.
 */
#include "edition.h"

#include "content/book.h"

#include <algorithm>
#include <cstdint>

namespace stardict {

namespace {

struct Synonym {
    std::string word;    // UTF-8
    std::size_t target;  // the article's place in the index
};

// Writes the four bytes most significant first: 300 gives 00 00 01 2C.
void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (const int shift : {24, 16, 8, 0})
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The .ifo holds one key a line: a value may not break it.
std::string oneLine(std::string text)
{
    // CR and LF each become a space, so "a\r\nb" becomes "a  b" with two spaces.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// XDXF is XML: the text's own <, > and & (smileys such as "<:-)") are escaped.
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
}

// The article's text in XDXF, each reference a link to the headword it names: written as the
// reference writes it, which differs from the headword at most in letter case, as every client
// looks words up.
std::string articleText(const content::Article& article)
{
    // Each link must start at or after the end of the one before, because done marks the end of
    // the last link. Links at 4 (size 3) and 10 (size 2) give plain [0,4), linked [4,7), plain
    // [7,10), linked [10,12), then the rest.
    std::string text;
    std::size_t done = 0;
    for (const content::Link& link : article.links) {
        appendEscaped(text, std::string_view(article.definition).substr(done, link.at - done));
        const std::string_view written = std::string_view(article.definition).substr(link.at, link.size);
        text += "<kref>";
        appendEscaped(text, written);
        text += "</kref>";
        done = link.at + link.size;
    }
    appendEscaped(text, std::string_view(article.definition).substr(done));
    return text;
}

unsigned char asciiLower(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
}

}  // namespace

bool precedes(std::string_view first, std::string_view second)
{
    // Only ASCII letters fold; bytes of 0x80 and above compare unchanged as unsigned values.
    const auto folded = [](std::string_view a, std::string_view b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return asciiLower(static_cast<unsigned char>(x)) < asciiLower(static_cast<unsigned char>(y));
        });
    };
    if (folded(first, second))
        return true;
    if (folded(second, first))
        return false;
    // Raw bytes decide only when the two words are equal after folding. So "apple" precedes
    // "Banana", and "Apple" precedes "apple" because 0x41 is less than 0x61.
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

Edition buildEdition(const std::vector<SectionText>& sections, const BookInfo& book)
{
    const content::Book contents = content::readBook(sections);
    const std::vector<content::Article>& articles = contents.articles;

    std::vector<std::size_t> order(articles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable, so headwords that compare equal keep their order in the sections, and
    // the same sections give the same bytes.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return precedes(articles[a].headword, articles[b].headword); });
    // placeOf inverts order: for order {2,0,1}, placeOf is {1,2,0}, the index place of each
    // article.
    std::vector<std::size_t> placeOf(articles.size());
    for (std::size_t place = 0; place < order.size(); ++place)
        placeOf[order[place]] = place;

    std::vector<Synonym> synonyms;
    for (const content::Variant& variant : contents.variants)
        synonyms.push_back({variant.headword, placeOf[variant.article]});
    std::stable_sort(synonyms.begin(), synonyms.end(),
                     [](const Synonym& a, const Synonym& b) { return precedes(a.word, b.word); });

    Edition edition;
    for (const std::size_t index : order) {
        const std::string text = articleText(articles[index]);
        edition.idx += articles[index].headword;
        edition.idx += '\0';
        // The offset is the dict size before this text is appended. Offset and size are cut to 32
        // bits each.
        appendBigEndian(edition.idx, static_cast<std::uint32_t>(edition.dict.size()));
        appendBigEndian(edition.idx, static_cast<std::uint32_t>(text.size()));
        edition.dict += text;
    }
    for (const Synonym& synonym : synonyms) {
        edition.syn += synonym.word;
        edition.syn += '\0';
        appendBigEndian(edition.syn, static_cast<std::uint32_t>(synonym.target));
    }
    edition.wordCount = articles.size();
    edition.synonymCount = synonyms.size();
    // sametypesequence=x marks every article as XDXF text, the form articleText writes.
    edition.ifo = "StarDict's dict ifo file\nversion=3.0.0\n";
    edition.ifo += "bookname=" + oneLine(book.bookName) + '\n';
    edition.ifo += "wordcount=" + std::to_string(edition.wordCount) + '\n';
    edition.ifo += "synwordcount=" + std::to_string(edition.synonymCount) + '\n';
    edition.ifo += "idxfilesize=" + std::to_string(edition.idx.size()) + '\n';
    edition.ifo += "author=" + oneLine(book.author) + '\n';
    edition.ifo += "email=" + oneLine(book.email) + '\n';
    edition.ifo += "website=" + oneLine(book.website) + '\n';
    edition.ifo += "description=" + oneLine(book.description) + '\n';
    edition.ifo += "sametypesequence=x\n";
    return edition;
}

}  // namespace stardict
