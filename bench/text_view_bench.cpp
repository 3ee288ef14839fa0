// Filling the text view: our Memo (Windows-1251 bytes in, decoded and compared with what it
// shows) against Qt's QPlainTextEdit given the decoded text, both set up alike and on screen.
// The dictionary's many lines fill an empty view; the worst texts of every kind each replace
// another of their kind, as a click from one such section to another does, which costs about
// twice as much as filling an empty view: the old layout is dropped as the new one is made.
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
// A click that shows a text must answer within half a second; the fill, the most of it, is
// given half of that, for a slower or busier machine than this one.
constexpr double kWorstFillGoal = 0.25;

struct Case {
    std::string name;
    std::size_t size = 0;
    std::string bytes;
    QString decoded;
    // What the view holds before each timed fill: nothing, or another text of the same kind
    // and size, whose layout the fill drops, as a click from one such section to another does.
    std::string previousBytes;
    QString previousDecoded;
};

// The dictionary's many short lines at the loader's sizes and beyond.
const std::size_t kLinesSizes[] = {64 * kKiB, 1 * kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB, 16 * kMiB, 64 * kMiB};
// Every kind in both shapes, around the capacity, each in place of another of its kind.
const std::size_t kWorstSizes[] = {32 * kKiB, 64 * kKiB, 96 * kKiB, 128 * kKiB, 192 * kKiB, 256 * kKiB};

std::string worstCaseName(bench::TextKind kind, bench::TextShape shape, std::size_t size)
{
    return bench::sizeName(size) + " of " + bench::textKindName(kind) +
           (shape == bench::TextShape::OneLine ? " in one line" : " in lines") + ", replacing another";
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

void fillPlain(benchmark::State& state, const Case* text)
{
    for (auto _ : state) {
        state.PauseTiming();
        plainView->setPlainText(text->previousDecoded);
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
        memoView->SetText(text->previousBytes);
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
    const auto add = [&](std::string name, std::size_t size, std::string bytes, bool replacing) {
        auto text = std::make_unique<Case>();
        text->name = std::move(name);
        text->size = size;
        text->bytes = std::move(bytes);
        text->decoded = decode(text->bytes);
        if (replacing) {
            text->previousBytes = text->bytes;
            text->previousBytes.front() = text->previousBytes.front() == 'x' ? 'y' : 'x';
            text->previousDecoded = decode(text->previousBytes);
        }
        for (auto* benchmark :
             {benchmark::RegisterBenchmark(("QPlainTextEdit " + text->name).c_str(), fillPlain, text.get()),
              benchmark::RegisterBenchmark(("Memo " + text->name).c_str(), fillMemo, text.get())}) {
            benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
            // A fill of the largest texts takes seconds; one is enough to see it.
            if (size > 16 * kMiB)
                benchmark->Iterations(1)->Repetitions(1);
            else if (size >= 8 * kMiB || size >= 256 * kKiB)
                benchmark->Iterations(1);
            else
                benchmark->MinTime(0.2);
        }
        cases.push_back(std::move(text));
        return cases.back().get();
    };
    std::vector<const Case*> lines;
    for (const std::size_t size : kLinesSizes)
        lines.push_back(add(bench::sizeName(size) + " of lines", size,
                            bench::dictionaryText(size, bench::LineEnd::CrLf, {}, unsigned(size)), false));
    // Every kind and shape at every size: sizeIndex, then kind, then shape.
    std::vector<std::vector<const Case*>> worst(std::size(kWorstSizes));
    for (std::size_t sizeIndex = 0; sizeIndex < std::size(kWorstSizes); ++sizeIndex) {
        for (const bench::TextKind kind : bench::kTextKinds) {
            for (const bench::TextShape shape : {bench::TextShape::Lines, bench::TextShape::OneLine}) {
                const std::size_t size = kWorstSizes[sizeIndex];
                worst[sizeIndex].push_back(
                    add(worstCaseName(kind, shape, size), size, bench::textOfKind(kind, shape, size), true));
            }
        }
    }

    const bench::Medians time = bench::runSideBySide(argc, argv, 3);
    std::printf("\n");
    const auto row = [&](const Case& text) {
        bench::timeRow("fill text view, " + text.name + " (Memo vs QPlainTextEdit)", time["Memo " + text.name],
                       time["QPlainTextEdit " + text.name]);
    };
    for (const Case* text : lines)
        row(*text);

    // The capacity to propose: the largest size at which even the worst text fills in under
    // the goal here.
    std::size_t proposed = 0;
    std::string worstAtProposed;
    bool allUnderGoal = true;
    for (std::size_t sizeIndex = 0; sizeIndex < std::size(kWorstSizes); ++sizeIndex) {
        const Case* slowest = nullptr;
        for (const Case* text : worst[sizeIndex]) {
            if (time["Memo " + text->name] < 0)
                continue;  // not run this time
            if (!slowest || time["Memo " + text->name] > time["Memo " + slowest->name])
                slowest = text;
        }
        if (!slowest)
            continue;
        for (const Case* text : worst[sizeIndex])
            row(*text);
        const double seconds = time["Memo " + slowest->name];
        std::printf("  worst at %s: %s, %s\n", bench::sizeName(kWorstSizes[sizeIndex]).c_str(), slowest->name.c_str(),
                    bench::formatSeconds(seconds).c_str());
        allUnderGoal = allUnderGoal && seconds < kWorstFillGoal;
        if (allUnderGoal) {
            proposed = kWorstSizes[sizeIndex];
            worstAtProposed = slowest->name + ", " + bench::formatSeconds(seconds);
        }
    }
    std::string now = bench::sizeName(forms::Memo::kCapacity);
    for (std::size_t sizeIndex = 0; sizeIndex < std::size(kWorstSizes); ++sizeIndex) {
        if (kWorstSizes[sizeIndex] != forms::Memo::kCapacity)
            continue;
        double slowest = -1;
        for (const Case* text : worst[sizeIndex])
            slowest = std::max(slowest, time["Memo " + text->name]);
        if (slowest > 0)
            now += " (" + bench::formatSeconds(slowest) + ")";
    }
    bench::tableRow("text view capacity: largest size whose worst text replaces another in under 0.25 s (vs now)",
                    proposed ? bench::sizeName(proposed) + " (" + worstAtProposed + ")" : "-", now, "-");
    return 0;
}
