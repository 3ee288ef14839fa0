// The windowing layer on its own: anchoring against a client area of another size.
#include "forms/application.h"
#include "forms/widgets.h"

#include <QTest>

namespace {

// Four controls with different anchors, laid out against a 400 × 300 client area. The test then
// resizes the window around them.
class AnchoredForm : public forms::Form {
public:
    forms::Label* stretched = nullptr;
    forms::Label* heldBySizeLimits = nullptr;
    forms::Label* rightOnly = nullptr;
    forms::PushButton* bottomRight = nullptr;

    // setFixedSize makes the new size both the minimum and the maximum, so the window manager
    // cannot keep the old one.
    void widenBy(int dx, int dy) { setFixedSize(width() + dx, height() + dy); }

protected:
    void BuildFromLayout() override
    {
        // The client size is set before the controls are placed, so each anchored edge keeps its
        // distance from a 400 × 300 area.
        setClientSize(400, 300);
        stretched = &surface().add<forms::Label>("stretched", {10, 10, 380, 20});
        stretched->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight;
        heldBySizeLimits = &surface().add<forms::Label>("held", {10, 40, 380, 20});
        heldBySizeLimits->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight;
        // Anchored left and right like the one above, but the fixed 380 × 20 constraints must win
        // over the stretch.
        heldBySizeLimits->constraints = forms::Constraints::fixed(380, 20);
        rightOnly = &surface().add<forms::Label>("right", {300, 70, 90, 20});
        rightOnly->anchors = forms::AnchorTop | forms::AnchorRight;
        // Made with the form as parent instead of through surface(). addControl below registers it
        // like the three labels.
        bottomRight = new forms::PushButton("button", this);
        bottomRight->SetBoundsRect({300, 250, 90, 40});
        bottomRight->anchors = forms::AnchorRight | forms::AnchorBottom;
        for (forms::Control* control : {static_cast<forms::Control*>(stretched),
                                        static_cast<forms::Control*>(heldBySizeLimits),
                                        static_cast<forms::Control*>(rightOnly),
                                        static_cast<forms::Control*>(bottomRight)})
            addControl(*control);
        setVisibleAtCreation(true);
    }
};

}  // namespace

class FormsTest : public QObject {
    Q_OBJECT

private slots:
    // Widening by 50 × 20 gives the stretched label 380 + 50 = 430. The right-anchored controls
    // move from 300 to 350, and the bottom-anchored button from 250 to 270. Shrinking back must
    // restore the first layout.
    void anchoredControlsFollowTheirEdges()
    {
        forms::Application application;
        AnchoredForm* form = nullptr;
        Application->CreateForm(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->widenBy(50, 20);
        // QTRY_COMPARE waits until the resize has been handled. The checks after it use QCOMPARE,
        // since the same pass moves every control.
        QTRY_COMPARE(form->stretched->BoundsRect(), QRect(10, 10, 430, 20));
        QCOMPARE(form->heldBySizeLimits->BoundsRect(), QRect(10, 40, 380, 20));
        QCOMPARE(form->rightOnly->BoundsRect(), QRect(350, 70, 90, 20));
        QCOMPARE(form->bottomRight->BoundsRect(), QRect(350, 270, 90, 40));
        form->widenBy(-50, -20);
        QTRY_COMPARE(form->stretched->BoundsRect(), QRect(10, 10, 380, 20));
        QCOMPARE(form->bottomRight->BoundsRect(), QRect(300, 250, 90, 40));
    }
};

QTEST_APPLESS_MAIN(FormsTest)
#include "forms_test.moc"
