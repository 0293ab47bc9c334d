/*
 * Finds layout and text defects in a widget tree and returns each one as a readable message. The
 * text a widget really paints is captured by rendering it onto TextDevice, whose TextRecorder
 * engine keeps every text run with its horizontal extent. drawnText joins those runs, and
 * judgeDrawn compares them with the widget's own text and the room it offers; cutsWithoutMark
 * sends labels and plain line edits down that path. layoutFaults paints nothing and measures
 * direct children by geometry and font metrics instead.
 */
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

namespace testsupport {

namespace {

// Parks each doubled ampersand as a control character, drops the single ones and restores the
// parked ones as single ampersands, so "&Save && Exit" is measured as "Save & Exit".
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A paint engine that keeps the text drawn through it and where it went; everything else is dropped.
class TextRecorder : public QPaintEngine {
public:
    struct Run {
        QString text;
        double left, right;
    };
    std::vector<Run> runs;

    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only the transform is kept, as it is all drawTextItem needs to place text; the last one set
    // stays in force until the painter marks it dirty again.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    // Maps both ends of the item's span through the current transform and orders them, so a
    // mirrored transform still gives left <= right; an item 40 px wide at x 10 under a translation
    // of 5 ends up from 15 to 55.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const double a = transform_.map(p).x(), b = transform_.map(p + QPointF(item.width(), 0)).x();
        runs.push_back({item.text(), std::min(a, b), std::max(a, b)});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform transform_;
};

// A paint device of a widget's size and resolution that records the text painted on it.
class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QWidget* like) : like_(like) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;

protected:
    // Answers with the metrics of the widget it stands in for, so text is laid out at that
    // widget's size and DPI; the pixel ratio is fixed at 1, which keeps the recorded coordinates
    // in logical widget pixels.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return like_->width();
        case PdmHeight: return like_->height();
        case PdmWidthMM: return like_->widthMM();
        case PdmHeightMM: return like_->heightMM();
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: return like_->logicalDpiX();
        case PdmDpiY: return like_->logicalDpiY();
        case PdmPhysicalDpiX: return like_->physicalDpiX();
        case PdmPhysicalDpiY: return like_->physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget* like_;
};

} // namespace

// Renders the widget alone, since DrawChildren is not among the flags, then joins the runs in
// order of their left edges; when nothing is painted the result is empty text with both edges at
// 0.
DrawnText drawnText(QWidget* widget)
{
    TextDevice device(widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    auto runs = device.engine.runs;
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.left < b.left; });
    DrawnText out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        out.text += runs[i].text;
        out.left = i == 0 ? runs[i].left : std::min(out.left, runs[i].left);
        out.right = i == 0 ? runs[i].right : std::max(out.right, runs[i].right);
    }
    return out;
}

namespace {

// One widget's text judged by what it draws: whole when it is no wider than `room`, else its start and an
// ellipsis; either of them inside `shown`, the part of the widget that is not clipped.
void judgeDrawn(QStringList& faults, QWidget* w, const QString& text, QRect shown, int room)
{
    const QChar ellipsis(0x2026);
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const DrawnText d = drawnText(w);
    const QFontMetrics fm(w->font());
    // Only a lone ellipsis may stand over the padding, where a widget too narrow for it puts it.
    const QRect bounds = d.text == QString(ellipsis) ? w->rect() : shown;
    // Text may reach half a pixel before the left edge and half a pixel past the exclusive right
    // edge: for bounds at 0 with width 100, right() is 99, so text from -0.5 to 100.5 px passes.
    if (!d.text.isEmpty() && (d.left < bounds.left() - 0.5 || d.right > bounds.right() + 1.5))
        faults << QStringLiteral("%1 (%2 px) shows \"%3\" cut at its edges: the text runs from %4 to %5 px, its room "
                                 "from %6 to %7 px")
                      .arg(name)
                      .arg(w->width())
                      .arg(d.text)
                      .arg(d.left, 0, 'f', 1)
                      .arg(d.right, 0, 'f', 1)
                      .arg(bounds.left())
                      .arg(bounds.right() + 1);
    if (d.text == text) return;
    // Narrower than the ellipsis itself: no text at all is no wrong number either.
    if (d.text.isEmpty() && fm.horizontalAdvance(ellipsis) > w->width()) return;
    // An elided result must be a prefix of the text plus the ellipsis: "Temp…" for "Temperature"
    // chops to "Temp", which the text starts with. Any other difference is reported as wrong text,
    // and a correct elision is still reported when the whole text fits in room.
    if (!d.text.endsWith(ellipsis) || !text.startsWith(d.text.chopped(1)))
        faults << QStringLiteral("%1 shows \"%2\" for \"%3\"").arg(name, d.text, text);
    else if (fm.horizontalAdvance(text) <= room)
        faults << QStringLiteral("%1 shows \"%2\" although \"%3\" fits").arg(name, d.text, text);
}

} // namespace

// Covers labels and line edits at any depth below root; labels with no text or showing a pixmap
// have nothing to compare and are skipped.
QStringList cutsWithoutMark(QWidget* root)
{
    QStringList faults;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        judgeDrawn(faults, l, l->text(), l->rect(), l->contentsRect().width() - 2 * l->margin());
    }
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
        // A combo box's editor is the combo's.
        if (!e->isVisibleTo(root) || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal ||
            !e->actions().isEmpty() || qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        // A box clips its text to the room inside its frame, padding and text margins; its line leaves 2 px
        // free either side and a pixel for the cursor.
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->contentsRect();
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect contents =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        judgeDrawn(faults, e, e->text(), contents, contents.width() - 5);
    }
    return faults;
}

// Takes one line height of the group box's font off the top; the rect stays in the box's own
// coordinates, which are the ones its children's geometry uses.
QRect belowTitle(QWidget* groupBox)
{
    return groupBox->rect().adjusted(0, QFontMetrics(groupBox->font()).height(), 0, 0);
}

// Only direct children of container are judged, and top-level windows parented to it are skipped;
// child geometry is in container coordinates, so area must be as well.
QStringList layoutFaults(QWidget* container, QRect area, const LayoutRules& rules)
{
    QStringList faults;
    QList<QWidget*> kids;
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && (rules.hiddenToo || !w->isHidden())) kids << w;
    for (int i = 0; i < kids.size(); ++i) {
        QWidget* w = kids[i];
        w->ensurePolished();
        const QRect g = w->geometry();
        if (!area.contains(g))
            faults << QStringLiteral("%1 (%2,%3 %4x%5) outside its container")
                          .arg(w->objectName())
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height());
        // Each pair is compared once, with j starting after i, so an overlap is reported under the
        // earlier child's name.
        for (int j = i + 1; j < kids.size(); ++j)
            if (g.intersects(kids[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(w->objectName(), kids[j]->objectName());
        const QFontMetrics fm(w->font());
        QString text;
        int room = g.width();
        // QPushButton is tested before QAbstractButton, which it derives from; check and option
        // boxes fall to the size-hint test instead. Only push buttons and labels set text for the
        // width and height checks at the end.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = withoutMnemonics(b->text());
            room -= 10;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            // A negative indent counts as 0, and labelReserve takes more off: a label whose
            // contents rect is 120 px wide, with margin 4, indent -1 and reserve 10, leaves 120 -
            // 8 - 0 - 10 = 102 px.
            room = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0) - rules.labelReserve;
        } else if (auto* a = qobject_cast<QAbstractButton*>(w)) {
            if (a->sizeHint().width() > g.width()) faults << QStringLiteral("%1 clipped").arg(w->objectName());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.rect = combo->rect();
            // Items are measured against the style's edit field alone, not the combo's full width.
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
            for (int k = 0; k < combo->count(); ++k)
                if (fm.horizontalAdvance(combo->itemText(k)) > field.width())
                    faults << QStringLiteral("%1 item \"%2\" clipped").arg(w->objectName(), combo->itemText(k));
            if (fm.height() > field.height()) faults << QStringLiteral("%1 too low").arg(w->objectName());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int k = 0; k < tabs->count(); ++k)
                if (!tabs->rect().contains(tabs->tabRect(k)))
                    faults << QStringLiteral("%1 tab %2 clipped").arg(w->objectName()).arg(k);
        }
        if (!text.isEmpty() && fm.horizontalAdvance(text) > room)
            faults << QStringLiteral("%1 text \"%2\" clipped (%3 px wide, the text needs %4)")
                          .arg(w->objectName(), text)
                          .arg(g.width())
                          .arg(fm.horizontalAdvance(text));
        if (!text.isEmpty() && fm.height() > g.height())
            faults << QStringLiteral("%1 too low for its text").arg(w->objectName());
    }
    return faults;
}

} // namespace testsupport
