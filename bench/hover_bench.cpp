// Hover texts and paints: how often the main window paints while the pointer moves over it.
// Within one control the status text stays the same, so nothing should be painted; moving
// between two links changes the text each time, which should cost one paint per change.
#include "About.h"
#include "StartUp.h"
#include "Main.h"
#include "forms/application.h"
#include "report.h"

#include <QEvent>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kMoves = 10000;

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Every move ends with the events it caused handled, paints included.
void moveTo(QPoint point)
{
    QTest::mouseMove(Mainbox, point);
    QCoreApplication::processEvents();
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    forms::Application application;
    StartUp();
    if (!QTest::qWaitForWindowExposed(Mainbox))
        return 1;

    PaintCounter counter;
    Mainbox->installEventFilter(&counter);

    // The strip of background picture between the keyboard and the text view, away from the
    // links, so that each move lands somewhere new on the same control. The pointer starts on
    // a link, so the first move into the picture changes the text and paints once.
    const QRect link7 = Mainbox->FindControl("Label7")->BoundsRect();
    const QRect link8 = Mainbox->FindControl("Label8")->BoundsRect();
    moveTo(link7.center());
    const QRect picture(20, 179, 420, 12);
    for (int move = 0; move < kMoves; ++move) {
        if (move == 1)
            counter.paints = 0;
        moveTo(picture.topLeft() + QPoint(move * 7 % picture.width(), move % picture.height()));
    }
    const int paintsWithin = counter.paints;

    counter.paints = 0;
    int changes = 0;
    QString shown = Mainbox->Label3->Caption();
    for (int move = 0; move < kMoves; ++move) {
        moveTo((move % 2 ? link8 : link7).center() + QPoint(move % 5, 0));
        if (Mainbox->Label3->Caption() != shown) {
            shown = Mainbox->Label3->Caption();
            ++changes;
        }
    }
    const int paintsAcross = counter.paints;

    std::printf("\n");
    bench::tableRow("hover: paints after the first of " + std::to_string(kMoves) + " moves within the picture",
                    std::to_string(paintsWithin), "0 (goal)", "-");
    bench::tableRow("hover: paints over " + std::to_string(kMoves) + " moves between two links",
                    std::to_string(paintsAcross), std::to_string(changes) + " (changes)",
                    changes ? bench::formatRatio(double(paintsAcross) / changes) : "-");
    return 0;
}
