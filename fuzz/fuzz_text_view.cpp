// Feeds arbitrary bytes on through the text view, offscreen, as opening a section does: the
// loader's text into the text view, then its lines read back. Checked against a plain model:
// the view shows the bytes up to the first NUL decoded by iconv's Windows-1251 (0x98, where
// iconv knows no character, as U+0098), split where a CR LF, a lone CR or a lone LF stands;
// its first line, encoded again, is the file's first line byte for byte; and the same text
// set again leaves the view untouched.
#include "content/archive_file.h"
#include "content/cp1251.h"
#include "model.h"
#include "forms/widgets.h"

#include <QApplication>
#include <QTextDocument>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "text view fuzz: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

#define CHECK(condition, input)                                 \
    do {                                                        \
        if (!(condition))                                       \
            fail(#condition " does not hold", input);           \
    } while (false)

// The lines of the raw bytes, decoded; there is always one, and one more after each line end.
std::vector<QString> modelLines(std::string_view input)
{
    std::vector<QString> lines(1);
    for (std::size_t i = 0; i < input.size() && input[i] != '\0'; ++i) {
        if (input[i] == '\r' || input[i] == '\n') {
            if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += QChar(model::decode(static_cast<unsigned char>(input[i])));
        }
    }
    return lines;
}

// One view for the whole run, laid out and shown offscreen as the main window's.
struct Offscreen {
    Offscreen()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argumentCount, arguments);
        view = std::make_unique<forms::Memo>("Memo1", nullptr);
        view->resize(561, 201);
        view->show();
    }
    ~Offscreen()
    {
        view.reset();
        application.reset();
    }

    int argumentCount = 1;
    char name[15] = "fuzz_text_view";
    char* arguments[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    std::unique_ptr<forms::Memo> view;
};

Offscreen* offscreen = nullptr;

forms::Memo& view()
{
    if (!offscreen)
        offscreen = new Offscreen;
    return *offscreen->view;
}

}  // namespace

// The corpus driver's end of the run: the view and the application go before the process ends,
// while Qt is still whole, so that the leak check at exit sees only what the inputs left.
extern "C" void TarvelinFuzzEnd()
{
    delete offscreen;
    offscreen = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    forms::Memo& memo = view();
    const std::string text = content::normalizeLineEnds(std::string(input));
    memo.SetText(text);
    QCoreApplication::processEvents();

    const std::vector<QString> lines = modelLines(input);
    CHECK(memo.document()->blockCount() == int(lines.size()), input);
    for (std::size_t line = 0; line < lines.size(); ++line)
        CHECK(memo.Lines[int(line)] == lines[line], input);
    CHECK(memo.Lines[int(lines.size())].isEmpty(), input);

    const QString firstLine = memo.Lines[0];
    const auto firstLineBytes = content::encodeCp1251(std::u16string_view(
        reinterpret_cast<const char16_t*>(firstLine.constData()), std::size_t(firstLine.size())));
    CHECK(firstLineBytes.has_value() && *firstLineBytes == model::firstLine(input), input);

    const int revision = memo.document()->revision();
    memo.SetText(text);
    CHECK(memo.document()->revision() == revision, input);
    return 0;
}
