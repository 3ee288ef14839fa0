// The windowing layer on its own: the choice of platform on a Wayland session, and anchoring
// against a client area of another size.
#include "forms/application.h"
#include "forms/widgets.h"

#include <QTest>

#include <map>
#include <string>

namespace {

class AnchoredForm : public forms::Form {
public:
    forms::Label* stretched = nullptr;
    forms::Label* heldBySizeLimits = nullptr;
    forms::Label* rightOnly = nullptr;
    forms::PushButton* bottomRight = nullptr;

    void widenBy(int dx, int dy) { setFixedSize(width() + dx, height() + dy); }

protected:
    void BuildFromLayout() override
    {
        setClientSize(400, 300);
        stretched = &surface().add<forms::Label>("stretched", {10, 10, 380, 20});
        stretched->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight;
        heldBySizeLimits = &surface().add<forms::Label>("held", {10, 40, 380, 20});
        heldBySizeLimits->anchors = forms::AnchorLeft | forms::AnchorTop | forms::AnchorRight;
        heldBySizeLimits->constraints = forms::Constraints::fixed(380, 20);
        rightOnly = &surface().add<forms::Label>("right", {300, 70, 90, 20});
        rightOnly->anchors = forms::AnchorTop | forms::AnchorRight;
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
    void platformChoice_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray("x11") << QByteArray(":0") << false;
        QTest::newRow("Wayland session") << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland")
                                         << QByteArray(":0") << true;
        QTest::newRow("Wayland display only") << QByteArray() << QByteArray("wayland-0") << QByteArray()
                                              << QByteArray(":0") << true;
        QTest::newRow("session type only") << QByteArray() << QByteArray() << QByteArray("wayland")
                                           << QByteArray(":1") << true;
        QTest::newRow("Wayland without XWayland") << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland")
                                                  << QByteArray() << false;
        QTest::newRow("user chose Wayland") << QByteArray("wayland") << QByteArray("wayland-0")
                                            << QByteArray("wayland") << QByteArray(":0") << false;
        QTest::newRow("user chose offscreen") << QByteArray("offscreen") << QByteArray("wayland-0")
                                              << QByteArray("wayland") << QByteArray(":0") << false;
        QTest::newRow("empty choice is none") << QByteArray("") << QByteArray("wayland-0") << QByteArray("wayland")
                                              << QByteArray(":0") << true;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    }

    void platformChoice()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, display);
        QFETCH(bool, xwayland);
        const std::map<std::string, QByteArray> environment = {{"QT_QPA_PLATFORM", platform},
                                                               {"WAYLAND_DISPLAY", waylandDisplay},
                                                               {"XDG_SESSION_TYPE", sessionType},
                                                               {"DISPLAY", display}};
        QCOMPARE(forms::prefersXWayland([&](const char* name) { return environment.at(name); }), xwayland);
    }

    void anchoredControlsFollowTheirEdges()
    {
        forms::Application application;
        AnchoredForm* form = nullptr;
        Application->CreateForm(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->widenBy(50, 20);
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
