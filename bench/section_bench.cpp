// Opening a section: a click on a letter key of the real main window until the text is shown,
// against the least it takes: read the file and set its text into a plain QPlainTextEdit.
// The clicks alternate between two keys, so the view never finds the text it already shows.
#include "About.h"
#include "StartUp.h"
#include "Main.h"
#include "content/cp1251.h"
#include "content/sections.h"
#include "dictionary_text.h"
#include "forms/application.h"
#include "report.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// The letters А and Б: two keys, two files.
constexpr int kCodes[2] = {1, 2};

struct Case {
    std::string directory;  // under the scratch directory; holds the two sections' files
    std::string what;
    std::size_t size = 0;
};

const bench::ScratchDirectory* scratch = nullptr;
QPlainTextEdit* floorView = nullptr;
QString errorSeen;

const content::Section& section(int turn)
{
    return *content::sectionOfCode(kCodes[turn % 2]);
}

QPushButton* key(int turn)
{
    const std::string_view name = section(turn).trigger;
    return Mainbox->findChild<QPushButton*>(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

void click(int turn)
{
    QTest::mouseClick(key(turn), Qt::LeftButton);
    QCoreApplication::processEvents();
}

void showInFloor(int turn)
{
    const std::string bytes = bench::readWholeFile(std::string(section(turn).fileName));
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    content::decodeCp1251(bytes, reinterpret_cast<char16_t*>(text.data()));
    floorView->setPlainText(text);
    QCoreApplication::processEvents();
}

// Each timed opening replaces the other file's text, as when the user goes from key to key.
void openByClick(benchmark::State& state, const Case* files)
{
    scratch->enter(files->directory);
    errorSeen.clear();
    click(1);
    int turn = 0;
    for (auto _ : state)
        click(turn++);
    const QString firstLine = Mainbox->Memo1->Lines[0];
    if (!errorSeen.isEmpty())
        state.SkipWithError(("error box: " + errorSeen.toStdString()).c_str());
    else if (!Mainbox->Memo1->Visible() ||
             content::encodeCp1251(firstLine.toStdU16String()) != section(turn + 1).markerLine)
        state.SkipWithError("the section's text is not shown");
}

void readAndShow(benchmark::State& state, const Case* files)
{
    scratch->enter(files->directory);
    showInFloor(1);
    int turn = 0;
    for (auto _ : state)
        showInFloor(turn++);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::ScratchDirectory directory;
    scratch = &directory;

    // The delivered files, a file of 1 MiB, and the largest the view takes: as many lines, as
    // one long line, and as the worst text to lay out, one line of alternating scripts.
    std::vector<Case> cases;
    {
        Case delivered{"delivered", "", 0};
        directory.enter(delivered.directory);
        for (const int code : kCodes) {
            const std::string name(content::sectionOfCode(code)->fileName);
            std::filesystem::copy_file(std::string(TARVELIN_ARCHIVE_DIR) + "/" + name, name);
            delivered.size = std::max<std::size_t>(delivered.size, std::filesystem::file_size(name));
        }
        delivered.what = "delivered file, " + bench::sizeName(delivered.size);
        cases.push_back(delivered);
    }
    const auto generate = [&](std::size_t size, bench::TextKind kind, bench::TextShape shape) {
        const bool oneLine = shape == bench::TextShape::OneLine;
        Case generated{"size-" + std::to_string(size) + "-" + std::to_string(int(kind)) + (oneLine ? "-one-line" : ""),
                       bench::sizeName(size), size};
        generated.what += kind == bench::TextKind::Dictionary ? "" : std::string(" of ") + bench::textKindName(kind);
        generated.what += oneLine ? " in one line" : " of lines";
        if (size == forms::Memo::kCapacity)
            generated.what += " (capacity)";
        directory.enter(generated.directory);
        for (const int code : kCodes) {
            const content::Section& row = *content::sectionOfCode(code);
            // The second file a little shorter, as two sections' files are not of one size. The
            // marker line first, then the text; in one line, everything after the marker line.
            bench::writeFile(std::string(row.fileName),
                             bench::textOfKind(kind, shape, size - (code - 1) * 4096, row.markerLine));
        }
        cases.push_back(generated);
    };
    using bench::TextKind;
    using bench::TextShape;
    if ((1u << 20) < forms::Memo::kCapacity)
        generate(1u << 20, TextKind::Dictionary, TextShape::Lines);
    else
        std::printf("1 MiB is over the text view's capacity: no section of that size opens\n");
    generate(forms::Memo::kCapacity, TextKind::Dictionary, TextShape::Lines);
    generate(forms::Memo::kCapacity, TextKind::Dictionary, TextShape::OneLine);
    // The worst text the view lays out, at the capacity: see the text view benchmark.
    generate(forms::Memo::kCapacity, TextKind::MixedScripts, TextShape::OneLine);

    forms::Application application;
    StartUp();
    if (!QTest::qWaitForWindowExposed(Mainbox))
        return 1;

    QPlainTextEdit floor;
    floor.setReadOnly(true);
    floor.setLineWrapMode(QPlainTextEdit::NoWrap);
    floor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    floor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    floor.setUndoRedoEnabled(false);
    floor.setFont(Mainbox->Memo1->font());
    floor.resize(Mainbox->Memo1->size());
    floor.show();
    if (!QTest::qWaitForWindowExposed(&floor))
        return 1;
    floorView = &floor;

    // An error box would wait for a person: note what it says and dismiss it.
    QTimer errorBoxWatch;
    QObject::connect(&errorBoxWatch, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            errorSeen = box->text();
            box->reject();
        }
    });
    errorBoxWatch.start(50);

    for (const Case& files : cases) {
        for (auto* benchmark : {benchmark::RegisterBenchmark(("click " + files.what).c_str(), openByClick, &files),
                                benchmark::RegisterBenchmark(("floor " + files.what).c_str(), readAndShow, &files)}) {
            benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
            // A large file takes a second or more a click; small ones need more repetitions
            // to stand out of the noise of a busy machine.
            if (files.size >= (8u << 20))
                benchmark->Iterations(2)->Repetitions(3);
            else
                benchmark->MinTime(0.2)->Repetitions(9);
        }
    }

    const bench::Medians time = bench::runSideBySide(argc, argv, 5);
    std::printf("\n");
    for (const Case& files : cases)
        bench::timeRow("open section, " + files.what + " (vs read + QPlainTextEdit)", time["click " + files.what],
                       time["floor " + files.what]);
    return 0;
}
