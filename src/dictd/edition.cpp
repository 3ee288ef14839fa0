#include "edition.h"

namespace dictd {

namespace {

// Joins the headwords of one definition; dictfmt indexes each.
constexpr std::string_view kHeadwordSeparator = "%%%";

// dictfmt -p reads "%h" and "%d" at the start of a line as its own marks, and the separator
// anywhere in a headword line.
void checkLine(std::string_view line, const std::string& where)
{
    if (line.starts_with("%h") || line.starts_with("%d") || line.find(kHeadwordSeparator) != std::string_view::npos)
        throw content::BookError(where + ": \"" + std::string(line) + "\" holds a mark of dictfmt's (%h, %d, "
            + std::string(kHeadwordSeparator) + ")");
}

} // namespace

Edition buildEdition(const std::vector<content::SectionText>& sections, const BookInfo& book)
{
    const content::Book contents = content::readBook(sections);
    std::vector<std::vector<const content::Variant*>> variantsOf(contents.articles.size());
    for (const content::Variant& variant : contents.variants)
        variantsOf[variant.article].push_back(&variant);

    Edition edition;
    edition.articleCount = contents.articles.size();
    edition.variantCount = contents.variants.size();
    // The text before the first headword is the database's information, SHOW INFO's answer.
    edition.source = "%h\n" + book.name + "\n\n" + book.about + "\n\n";
    edition.source += "Издание " + book.version + ". Статей: " + std::to_string(edition.articleCount)
        + ", вариантов слов, отсылающих к статьям: " + std::to_string(edition.variantCount) + ".\n";
    edition.source += "Автор: " + book.author + ", " + book.website + "\n";
    edition.source += "Лицензия: " + book.licence + "\n";
    for (std::size_t index = 0; index < contents.articles.size(); ++index) {
        const content::Article& article = contents.articles[index];
        checkLine(article.headword, article.where);
        if (article.definition.starts_with("%h") || article.definition.starts_with("%d"))
            checkLine(article.definition, article.where);
        edition.source += "%h " + article.headword;
        for (const content::Variant* variant : variantsOf[index]) {
            checkLine(variant->headword, variant->where);
            edition.source += std::string(kHeadwordSeparator) + variant->headword;
        }
        edition.source += '\n' + article.headword + '\n' + article.definition + '\n';
    }
    return edition;
}

std::vector<std::string> dictfmtArguments(const BookInfo& book, const std::string& base)
{
    // UTF-8, every character searched (the smileys are all punctuation), headwords answered as
    // written; the text as it is, without dictfmt's notes, its clock or its line breaks.
    return { "dictfmt", "-p", "--utf8", "--allchars", "--index-keep-orig", "--headword-separator",
        std::string(kHeadwordSeparator), "--without-headword", "--without-header", "--without-time", "--without-ver",
        "--without-url", "--columns", "0", "-s", book.name, "-u", book.website, base };
}

} // namespace dictd
