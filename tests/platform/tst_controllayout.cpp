// Proportional placing of a window's controls: fractions of the reference size, framed controls, combo
// boxes only moved, nothing at a collapsed size, no drift, composite widgets and layouts left alone; labels
// and text boxes made narrower than their text show that it was cut.
#include "LayoutCheck.h"
#include "platform/ControlLayout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QFrame>
#include <QToolTip>
#include <QtTest>
#include <map>

using platform::ControlLayout;

namespace {

// A window on its 985 x 707 design: a button, a frame holding a label, a combo box and a box, a table, a
// combo box of its own and a container whose children a layout places.
struct Window {
    QWidget w;
    QPushButton* button;
    QGroupBox* frame;
    QLabel* framedLabel;
    QComboBox* framedCombo;
    QTableWidget* table;
    QComboBox* combo;
    QWidget* laidOut;
    QPushButton* inLayout;

    Window()
    {
        w.resize(985, 707);
        button = new QPushButton("START", &w);
        button->setGeometry(10, 20, 100, 30);
        frame = new QGroupBox("CELL A", &w);
        frame->setGeometry(500, 100, 400, 300);
        framedLabel = new QLabel("70.0", frame);
        framedLabel->setGeometry(40, 50, 200, 25);
        framedCombo = new QComboBox(frame);
        framedCombo->setGeometry(40, 100, 150, 24);
        table = new QTableWidget(5, 3, &w);
        table->setGeometry(10, 420, 965, 270);
        combo = new QComboBox(&w);
        combo->setGeometry(130, 20, 180, 26);
        laidOut = new QWidget(&w);
        laidOut->setGeometry(10, 100, 300, 60);
        auto* box = new QHBoxLayout(laidOut);
        inLayout = new QPushButton("in a layout");
        box->addWidget(inLayout);
    }

    std::map<QWidget*, QRect> geometries() const
    {
        std::map<QWidget*, QRect> g;
        for (QWidget* c : {static_cast<QWidget*>(button), static_cast<QWidget*>(frame),
                           static_cast<QWidget*>(framedLabel), static_cast<QWidget*>(framedCombo),
                           static_cast<QWidget*>(table), static_cast<QWidget*>(combo), laidOut})
            g[c] = c->geometry();
        return g;
    }
};

const QSizeF Design(985, 707);

// A cell's frame in a window of the design size, for one control placed in it.
struct CellWindow {
    QWidget w;
    QGroupBox* frame;
    CellWindow()
    {
        w.resize(985, 707);
        frame = new QGroupBox("CELL A", &w);
        frame->setGeometry(6, 2, 484, 398);
    }
    // Records the design with a layout that places on every resize, shows the window and scales its width.
    bool showScaled(double scale)
    {
        (new ControlLayout(&w, true))->save(Design);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) return false;
        w.resize(int(985 * scale), 707);
        return true;
    }
    // The placed width of a control that spans left to right in the frame at design size.
    int placedWidth(int left, int right) const
    {
        return int(std::lround(frame->width() * double(right) / 484)) - int(std::lround(frame->width() * double(left) / 484));
    }
};

// Empty when what a widget draws agrees with `cut`: its whole text, or when cut the start of it and an
// ellipsis (nothing at all when the widget is narrower than the ellipsis); else what is wrong.
QString shownFault(const QWidget* w, const QString& text, const QString& drawn, bool cut)
{
    const QChar ellipsis(0x2026);
    if (!cut) return drawn == text ? QString() : QStringLiteral("\"%1\" drawn for \"%2\"").arg(drawn, text);
    if (w->width() < w->fontMetrics().horizontalAdvance(ellipsis))
        return drawn.isEmpty() ? QString() : QStringLiteral("\"%1\" drawn narrower than the ellipsis").arg(drawn);
    if (drawn == text || !drawn.endsWith(ellipsis) || !text.startsWith(drawn.chopped(1)))
        return QStringLiteral("\"%1\" drawn for the cut \"%2\"").arg(drawn, text);
    return QString();
}

// The window with its controls recorded against its design size.
struct RecordedWindow : Window {
    ControlLayout layout{&w};
    RecordedWindow() { layout.save(Design); }
};

} // namespace

class TestControlLayout : public QObject {
    Q_OBJECT
private slots:
    void recordsHandPlacedControlsOnly();
    void placesAtFractions_data();
    void placesAtFractions();
    void collapsedSizeLeavesControls_data();
    void collapsedSizeLeavesControls();
    void noDriftOverManyResizes();
    void touchingControlsNeverOverlap();
    void designReferenceDiffersFromCurrentSize();
    void placesOnEveryResizeWhenAsked();
    void mainWindowUsesItsCentralWidget();
    void narrowLabelsShowTheirCut_data();
    void narrowLabelsShowTheirCut();
    void cutValuesTellTheirTextOnHover();
    void narrowBoxesShowTheirCut_data();
    void narrowBoxesShowTheirCut();
};

void TestControlLayout::recordsHandPlacedControlsOnly()
{
    RecordedWindow win;
    const auto controls = win.layout.controls();
    const QSet<QWidget*> got(controls.begin(), controls.end());
    const QSet<QWidget*> want{win.button, win.frame, win.framedLabel, win.framedCombo, win.table, win.combo, win.laidOut};
    QCOMPARE(got, want);
    // A container comes before what it holds.
    const auto frameAt = std::find(controls.begin(), controls.end(), win.frame);
    QVERIFY(frameAt < std::find(controls.begin(), controls.end(), win.framedLabel));
}

void TestControlLayout::placesAtFractions_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("double") << QSize(1970, 1414);
    QTest::newRow("half") << QSize(492, 353);
    QTest::newRow("wide and low") << QSize(1920, 500);
    QTest::newRow("2 x 2") << QSize(2, 2);
}

void TestControlLayout::placesAtFractions()
{
    QFETCH(QSize, size);
    RecordedWindow win;
    const auto design = win.geometries();
    win.w.resize(size);
    win.layout.apply();

    // Every control keeps its fractions: the window's own against the window, framed ones against the
    // frame as placed.
    auto near = [](int got, double want) { return std::abs(got - want) <= 0.5 + 1e-9; };
    const QSize frameDesign = design.at(win.frame).size(), frameNow = win.frame->size();
    for (const auto& [c, g] : design) {
        const QRect now = c->geometry();
        double fx, fy;
        if (c->parentWidget() == win.frame) {
            fx = double(frameNow.width()) / frameDesign.width();
            fy = double(frameNow.height()) / frameDesign.height();
        } else {
            fx = double(size.width()) / 985;
            fy = double(size.height()) / 707;
        }
        QVERIFY2(near(now.x(), g.x() * fx) && near(now.y(), g.y() * fy), qPrintable(c->metaObject()->className()));
        if (qobject_cast<QComboBox*>(c)) {
            QCOMPARE(now.size(), g.size());   // a combo box is only moved
        } else {
            // The far edges keep their fractions too (so controls that touch never overlap by a rounding
            // pixel); the size is then within a pixel of the scaled size.
            QVERIFY2(near(now.x() + now.width(), (g.x() + g.width()) * fx) &&
                         near(now.y() + now.height(), (g.y() + g.height()) * fy),
                     qPrintable(c->metaObject()->className()));
            QVERIFY2(std::abs(now.width() - g.width() * fx) <= 1 && std::abs(now.height() - g.height() * fy) <= 1,
                     qPrintable(c->metaObject()->className()));
        }
    }
}

// A caption right above its reading, and a box right beside another, stay touching and never overlap at
// any size (rounding each size on its own could push one over the other by a pixel).
void TestControlLayout::touchingControlsNeverOverlap()
{
    QWidget w;
    w.resize(985, 628);
    QWidget* frame = new QFrame(&w);
    frame->setGeometry(4, 30, 485, 337);
    QLabel* above = new QLabel(frame);
    above->setGeometry(12, 78 + 44, 168, 15);
    QLabel* below = new QLabel(frame);
    below->setGeometry(12, 78 + 44 + 15, 168, 27);
    QLabel* left = new QLabel(&w);
    left->setGeometry(140, 319, 66, 28);
    QLabel* right = new QLabel(&w);
    right->setGeometry(206, 319, 48, 28);
    platform::ControlLayout layout(&w);
    layout.save(QSizeF(985, 628));
    for (int width = 600; width <= 2600; width += 37) {
        for (int height = 400; height <= 1600; height += 29) {
            w.resize(width, height);
            layout.apply();
            const QString at = QStringLiteral("%1 x %2").arg(width).arg(height);
            QVERIFY2(above->geometry().bottom() + 1 == below->geometry().top(), qPrintable(at));
            QVERIFY2(left->geometry().right() + 1 == right->geometry().left(), qPrintable(at));
        }
    }
}

void TestControlLayout::collapsedSizeLeavesControls_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("0 x 0") << QSize(0, 0);
    QTest::newRow("width 1") << QSize(1, 700);
    QTest::newRow("height 1") << QSize(900, 1);
}

void TestControlLayout::collapsedSizeLeavesControls()
{
    QFETCH(QSize, size);
    RecordedWindow win;
    win.w.resize(1400, 900);
    win.layout.apply();
    const auto before = win.geometries();
    win.w.resize(size);
    win.layout.apply();
    QVERIFY(win.geometries() == before);
}

void TestControlLayout::noDriftOverManyResizes()
{
    RecordedWindow win;
    const auto design = win.geometries();
    for (QSize s : {QSize(300, 200), QSize(1, 1), QSize(1777, 1001), QSize(50, 40), QSize(3, 900), QSize(1280, 720),
                    QSize(985, 707)}) {
        win.w.resize(s);
        win.layout.apply();
    }
    QVERIFY(win.geometries() == design);
}

void TestControlLayout::designReferenceDiffersFromCurrentSize()
{
    // The window records against its design size while it stands at another size.
    Window win;
    const auto design = win.geometries();
    win.w.resize(640, 480);
    ControlLayout layout(&win.w);
    layout.save(Design);
    layout.apply();
    QCOMPARE(win.button->geometry(), QRect(qRound(10 * 640 / 985.0), qRound(20 * 480 / 707.0),
                                           qRound(100 * 640 / 985.0), qRound(30 * 480 / 707.0)));
    win.w.resize(985, 707);
    layout.apply();
    QVERIFY(win.geometries() == design);
}

void TestControlLayout::placesOnEveryResizeWhenAsked()
{
    Window win;
    ControlLayout layout(&win.w, true);
    layout.save(Design);
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    win.w.resize(1970, 1414);
    QTRY_COMPARE(win.button->geometry(), QRect(20, 40, 200, 60));
    QCOMPARE(win.framedLabel->geometry(), QRect(80, 100, 400, 50));

    layout.setPlaceOnResize(false);
    win.w.resize(985, 707);
    QTRY_COMPARE(win.w.size(), QSize(985, 707));
    QCoreApplication::processEvents();
    QCOMPARE(win.button->geometry(), QRect(20, 40, 200, 60));
}

void TestControlLayout::mainWindowUsesItsCentralWidget()
{
    QMainWindow mw;
    auto* central = new QWidget;
    mw.setCentralWidget(central);
    auto* button = new QPushButton("EXIT", central);
    button->setGeometry(100, 50, 80, 20);
    ControlLayout layout(&mw);
    QCOMPARE(layout.innerArea(), central);
    layout.save(QSizeF(400, 200));
    QCOMPARE(layout.controls(), std::vector<QWidget*>{button});
    central->resize(800, 100);
    layout.apply();
    QCOMPARE(button->geometry(), QRect(200, 25, 160, 10));
}

void TestControlLayout::narrowLabelsShowTheirCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("scale");   // of the window's design width
    QTest::addColumn<bool>("cut");
    const int right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    const QString reading = "background: #0e2431; color: white; border: 1px solid #31505f; padding: 0 6px;"
                            "font: bold 15pt \"DejaVu Sans Mono\";";
    QTest::newRow("reading at design size") << "146.8" << right << reading << 1.0 << false;
    QTest::newRow("reading, a third") << "146.8" << right << reading << 0.33 << true;
    QTest::newRow("negative reading, half") << "-0.5203" << right << reading << 0.5 << true;
    QTest::newRow("reading, centred") << "1101" << int(Qt::AlignCenter) << reading << 0.3 << true;
    QTest::newRow("name, left") << "SHALE-7 4% KCl" << left << QString() << 0.4 << true;
    QTest::newRow("plain, doubled") << "1101" << right << QString() << 2.0 << false;
    QTest::newRow("the mark over the padding") << "146.8" << right << reading << 0.12 << true;
    QTest::newRow("narrower than the mark") << "146.8" << right << reading << 0.05 << true;
}

// A label the layout made narrower than its text draws the start of the text and an ellipsis, all of it
// inside the label, never the part that falls inside its edges; one that fits draws its text whole. The
// label's text stays the full text.
void TestControlLayout::narrowLabelsShowTheirCut()
{
    QFETCH(QString, text);
    QFETCH(int, align);
    QFETCH(QString, style);
    QFETCH(double, scale);
    QFETCH(bool, cut);
    CellWindow cell;
    QWidget& w = cell.w;
    auto* label = new QLabel(text, cell.frame);
    label->setGeometry(12, 93, 168, 27);
    label->setAlignment(Qt::Alignment(align));
    label->setStyleSheet(style);
    QVERIFY(cell.showScaled(scale));
    QTRY_COMPARE(label->width(), cell.placedWidth(12, 180));

    const testsupport::DrawnText drawn = testsupport::drawnText(label);
    QCOMPARE(label->text(), text);
    QVERIFY2(shownFault(label, text, drawn.text, cut).isEmpty(), qPrintable(shownFault(label, text, drawn.text, cut)));
    QVERIFY2(testsupport::cutsWithoutMark(&w).isEmpty(), qPrintable(testsupport::cutsWithoutMark(&w).join('\n')));
}

// A cut label or text box shows its whole text as tool tip; a box being edited does not.
void TestControlLayout::cutValuesTellTheirTextOnHover()
{
    QWidget w;
    w.resize(400, 100);
    auto* label = new QLabel("1101", &w);
    label->setGeometry(10, 10, 200, 30);
    auto* own = new QLabel("0.5203", &w);
    own->setGeometry(220, 10, 170, 30);
    own->setToolTip("Length");
    auto* box = new QLineEdit("150.25", &w);
    box->setGeometry(10, 50, 200, 30);
    ControlLayout layout(&w, true);
    layout.save();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto hover = [](QWidget* l) {
        QToolTip::hideText();
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(l, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    box->clearFocus();
    QCOMPARE(hover(label), QString());   // fits: no tool tip
    QCOMPARE(hover(box), QString());
    w.resize(40, 100);
    QTRY_VERIFY(label->width() < label->fontMetrics().horizontalAdvance("1101"));
    QCOMPARE(hover(label), QString("1101"));
    QCOMPARE(hover(own), QString("Length"));   // its own tool tip stays
    QCOMPARE(hover(box), QString("150.25"));
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(hover(box), QString());
    QToolTip::hideText();
}

void TestControlLayout::narrowBoxesShowTheirCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("scale");   // of the window's design width
    QTest::addColumn<QString>("focus");  // how the box gets the focus, if it does
    QTest::addColumn<bool>("cut");
    QTest::newRow("set point at design size") << "-17.8" << 1.0 << "" << false;
    QTest::newRow("set point, half") << "-17.8" << 0.5 << "" << true;
    QTest::newRow("maximum time, a third") << "150.25" << 0.33 << "" << true;
    QTest::newRow("short, a third") << "0.0" << 0.33 << "" << true;
    QTest::newRow("narrower than the mark") << "-17.8" << 0.1 << "" << true;
    QTest::newRow("set point, half, focus from the window") << "-17.8" << 0.5 << "window" << true;
    QTest::newRow("set point, half, clicked into") << "-17.8" << 0.5 << "click" << false;
    QTest::newRow("set point, half, tabbed into") << "-17.8" << 0.5 << "tab" << false;
}

// A text box the layout made narrower than its number shows the start of the number and an ellipsis, never the
// end of it that QLineEdit scrolls into view ("17.8" for "-17.8"); one that fits shows its number whole. The
// focus a window gives its first box does not change that. Once the operator clicks or tabs into the box, or
// types in it, it is a plain QLineEdit: it draws its whole line scrolled to the cursor and takes keys; when the
// focus leaves, the mark is back. Its text stays the full text.
void TestControlLayout::narrowBoxesShowTheirCut()
{
    QFETCH(QString, text);
    QFETCH(double, scale);
    QFETCH(QString, focus);
    QFETCH(bool, cut);
    CellWindow cell;
    QWidget& w = cell.w;
    auto* box = new QLineEdit(text, cell.frame);
    box->setObjectName("txtTemps");
    box->setGeometry(12, 319, 84, 28);
    box->setAlignment(Qt::AlignRight);
    box->setStyleSheet("font: bold 12pt \"DejaVu Sans Mono\"; padding: 0 4px;");
    auto* other = new QPushButton("SET", cell.frame);   // somewhere else for the focus to go
    other->setGeometry(100, 319, 60, 28);
    QVERIFY(cell.showScaled(scale));
    QTRY_COMPARE(box->width(), cell.placedWidth(12, 96));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    other->setFocus();
    if (focus == "window") box->setFocus(Qt::ActiveWindowFocusReason);
    else if (focus == "tab") box->setFocus(Qt::TabFocusReason);
    else if (focus == "click") QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    QTRY_COMPARE(box->hasFocus(), !focus.isEmpty());
    // The cursor where the tests below type, and no selection (Tab selects the whole text).
    if (focus == "click" || focus == "tab") QTest::keyClick(box, Qt::Key_End);

    const testsupport::DrawnText drawn = testsupport::drawnText(box);
    QCOMPARE(box->text(), text);
    QVERIFY2(shownFault(box, text, drawn.text, cut).isEmpty(), qPrintable(shownFault(box, text, drawn.text, cut)));
    if (cut) QVERIFY2(testsupport::cutsWithoutMark(&w).isEmpty(), qPrintable(testsupport::cutsWithoutMark(&w).join('\n')));
    if (focus.isEmpty()) return;

    // Edited: the whole line, scrolled so that its end (where the cursor is) shows, and keys taken. A box given
    // the focus by its window is edited from the first key.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, "9");
    QCOMPARE(box->text(), text.chopped(1) + "9");
    const testsupport::DrawnText edited = testsupport::drawnText(box);
    QCOMPARE(edited.text, box->text());
    QVERIFY2(edited.left < 0, "the box being edited is too narrow for its number");
    // The focus gone, the cut shows again.
    other->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    QVERIFY2(testsupport::drawnText(box).text.endsWith(QChar(0x2026)), qPrintable(testsupport::drawnText(box).text));
    QVERIFY2(testsupport::cutsWithoutMark(&w).isEmpty(), qPrintable(testsupport::cutsWithoutMark(&w).join('\n')));
}

QTEST_MAIN(TestControlLayout)
#include "tst_controllayout.moc"
