// Filling the text view: our Memo (Windows-1251 bytes in, decoded and compared with what it
// shows) against Qt's QPlainTextEdit given the decoded text, both set up alike and on screen.
#include "content/cp1251.h"
#include "dictionary_text.h"
#include "forms/application.h"
#include "forms/widgets.h"
#include "layout.h"
#include "report.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kKiB = 1u << 10;
constexpr std::size_t kMiB = 1u << 20;

// A dictionary's many short lines, and the worst text of a size: one long line, which the view
// lays out as a whole.
enum class Shape { Lines, OneLine };

struct Case {
    std::size_t size;
    std::string name;
    std::string bytes;
    QString decoded;
};

// The loader's sizes and the powers of two between them; one line is slower by far, so its
// sizes stop lower.
const std::size_t kLinesSizes[] = {64 * kKiB, 1 * kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB, 16 * kMiB, 64 * kMiB};
const std::size_t kOneLineSizes[] = {64 * kKiB, 256 * kKiB, 512 * kKiB, 1 * kMiB, 2 * kMiB};

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

std::string caseName(Shape shape, std::size_t size)
{
    return bench::sizeName(size) + (shape == Shape::Lines ? " of lines" : " in one line");
}

QString decode(const std::string& bytes)
{
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    content::decodeCp1251(bytes, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

QPlainTextEdit* plainView = nullptr;
forms::Memo* memoView = nullptr;

void setUpLikeMemo(QPlainTextEdit& view)
{
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setUndoRedoEnabled(false);
    view.setFont(layout::fontOf({"Arial", 16, layout::Bold, Qt::black}));
    view.resize(561, 201);
    view.show();
}

// Each timed fill starts from an empty view, as the cost of dropping the previous text
// depends on that text, not on this one.
void fillPlain(benchmark::State& state, const Case* text)
{
    for (auto _ : state) {
        state.PauseTiming();
        plainView->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        plainView->setPlainText(text->decoded);
        QCoreApplication::processEvents();
    }
}

void fillMemo(benchmark::State& state, const Case* text)
{
    for (auto _ : state) {
        state.PauseTiming();
        memoView->SetText({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
        memoView->SetText(text->bytes);
        QCoreApplication::processEvents();
    }
    if (memoView->document()->characterCount() < qsizetype(text->size / 2))
        state.SkipWithError("the view does not hold the text");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    forms::Application application;
    Application->Initialize();

    auto plain = std::make_unique<QPlainTextEdit>();
    setUpLikeMemo(*plain);
    auto memo = std::make_unique<forms::Memo>("Memo1", nullptr);
    setUpLikeMemo(*memo);
    plainView = plain.get();
    memoView = memo.get();

    std::vector<std::unique_ptr<Case>> cases;
    const auto add = [&](Shape shape, std::size_t size) {
        auto text = std::make_unique<Case>();
        text->size = size;
        text->name = caseName(shape, size);
        text->bytes = bench::dictionaryText(size, bench::LineEnd::CrLf, {}, unsigned(size));
        if (shape == Shape::OneLine)
            std::replace_if(text->bytes.begin(), text->bytes.end(), isLineEnd, ' ');
        text->decoded = decode(text->bytes);
        for (auto* benchmark :
             {benchmark::RegisterBenchmark(("QPlainTextEdit " + text->name).c_str(), fillPlain, text.get()),
              benchmark::RegisterBenchmark(("Memo " + text->name).c_str(), fillMemo, text.get())}) {
            benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
            // A fill of the largest texts takes seconds; one is enough to see it.
            if (size > 16 * kMiB)
                benchmark->Iterations(1)->Repetitions(1);
            else if (size >= 8 * kMiB || (shape == Shape::OneLine && size >= 1 * kMiB))
                benchmark->Iterations(1);
            else
                benchmark->MinTime(0.2);
        }
        cases.push_back(std::move(text));
    };
    for (const std::size_t size : kLinesSizes)
        add(Shape::Lines, size);
    for (const std::size_t size : kOneLineSizes)
        add(Shape::OneLine, size);

    const bench::Medians time = bench::runSideBySide(argc, argv, 5);
    std::printf("\n");
    for (const auto& text : cases)
        bench::timeRow("fill text view, " + text->name + " (Memo vs QPlainTextEdit)", time["Memo " + text->name],
                       time["QPlainTextEdit " + text->name]);

    // The capacity to propose: the largest size at which even the worst text, one line, fills
    // clearly under a second here, which we take as at most 0.7 s, leaving room for a slower
    // or busier machine.
    const auto fills = [&](std::size_t size) {
        double worst = -1;
        for (const Shape shape : {Shape::Lines, Shape::OneLine})
            worst = std::max(worst, time["Memo " + caseName(shape, size)]);
        return worst;
    };
    std::size_t proposed = 0;
    for (const std::size_t size : kOneLineSizes) {
        const double seconds = fills(size);
        if (seconds < 0)
            continue;  // not run this time
        if (seconds > 0.7)
            break;
        proposed = size;
    }
    const double current = fills(forms::Memo::kCapacity);
    bench::tableRow("text view capacity: largest size whose worst fill is under 0.7 s (vs now)",
                    proposed ? bench::sizeName(proposed) : "-",
                    bench::sizeName(forms::Memo::kCapacity) +
                        (current > 0 ? " (" + bench::formatSeconds(current) + ")" : std::string()),
                    "-");
    return 0;
}
