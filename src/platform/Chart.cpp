/*
 * Draws subsets of float points on a QCustomPlot. The setters only record titles, subsets, axes
 * and points and mark the setup dirty; Redraw then applies them. When the setup changed, Redraw
 * lays out the titles, the legend and the axes. It then either appends each subset's new points to
 * its graph or rebuilds that graph, sets the axis ranges from the subsets' minima and maxima, and
 * replots, either queued or in turn through a program-wide queue that replots one chart per turn
 * of the event loop. Point arrays are shared pointers that a graph may read directly, that subsets
 * with equal x share, that callers may hand over, and that wait in a spare pool for reuse; any
 * write into a shared array copies it first.
 */
#include "platform/Chart.h"

#include <qcustomplot.h>

#include "platform/ChartGraph.h"
#include "platform/ChartLegend.h"
#include "platform/DatabaseLock.h"
#include "platform/Prompts.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>

namespace platform {

namespace {

// Subset indices at or beyond this are ignored by settingsAt and dataAt, which return null, and
// SetSubsetCount clamps to it.
constexpr int kMaxSubsets = 256;
// SelectAxis and SetAxisSubsetCount ignore axis indices outside 0..15; axisAt itself has no bound
// and relies on them.
constexpr int kMaxAxes = 16;
// Marks a point not yet given: growTo pads new slots with it, and complete() rejects it, so such a
// point is never drawn.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// Restored by Reset; the axis colour is the one styleAxis uses when an axis has no valid colour of
// its own.
const QColor kDefaultBack(230, 230, 230);
const QColor kDefaultAxisColor(40, 40, 40);

// Fonts in pixels, so that a printed chart scales its texts with its lines.
QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Two NaNs count as equal whatever their bits; any other pair is compared bit for bit, so 0.0 and
// -0.0 differ. setValue skips a write this calls equal, with no copy and no rebuild.
bool sameValue(float a, float b)
{
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Both coordinates must be finite, so padded NaNs and infinities are left out of the drawing.
bool complete(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// None maps to a solid pen; applySetup hides the line with lsNone instead.
Qt::PenStyle penStyle(Chart::LineStyle s)
{
    switch (s) {
    case Chart::LineStyle::Dash: return Qt::DashLine;
    case Chart::LineStyle::Dot: return Qt::DotLine;
    case Chart::LineStyle::DashDot: return Qt::DashDotLine;
    case Chart::LineStyle::DashDotDot: return Qt::DashDotDotLine;
    case Chart::LineStyle::Solid:
    case Chart::LineStyle::None: break;
    }
    return Qt::SolidLine;
}

// Outlined shapes of 6 px unless a case says otherwise; only Dot is filled with the subset's
// colour.
QCPScatterStyle scatterStyle(Chart::Marker m, const QColor& c)
{
    auto shape = QCPScatterStyle::ssNone;
    double size = 6;
    bool filled = false;
    switch (m) {
    case Chart::Marker::None: return QCPScatterStyle(QCPScatterStyle::ssNone);
    case Chart::Marker::Dot: shape = QCPScatterStyle::ssDisc; size = 4; filled = true; break;
    case Chart::Marker::Circle: shape = QCPScatterStyle::ssCircle; break;
    case Chart::Marker::Square: shape = QCPScatterStyle::ssSquare; break;
    case Chart::Marker::Diamond: shape = QCPScatterStyle::ssDiamond; size = 7; break;
    case Chart::Marker::Triangle: shape = QCPScatterStyle::ssTriangle; size = 7; break;
    case Chart::Marker::Cross: shape = QCPScatterStyle::ssCross; break;
    case Chart::Marker::Plus: shape = QCPScatterStyle::ssPlus; size = 7; break;
    case Chart::Marker::Star: shape = QCPScatterStyle::ssStar; size = 7; break;
    }
    return QCPScatterStyle(shape, QPen(c, 1.2), filled ? QBrush(c) : QBrush(Qt::NoBrush), size);
}

// Range of an axis with a little room above and below its data.
QCPRange paddedRange(double lo, double hi)
{
    // Equal ends get 5 % of their size on each side: 200..200 becomes 190..210, and 0..0 becomes
    // -0.5..0.5. Otherwise the pad is 4 % of the span: 100..200 becomes 96..204.
    if (lo == hi) {
        const double d = lo == 0 ? 0.5 : std::abs(lo) * 0.05;
        return {lo - d, hi + d};
    }
    const double pad = (hi - lo) * 0.04;
    return {lo - pad, hi + pad};
}

// Union of intervals: the first add sets both ends, and later adds only widen them.
struct Range {
    bool has = false;
    double lo = 0, hi = 0;
    void add(double a, double b)
    {
        if (!has) { lo = a; hi = b; has = true; }
        else { lo = std::min(lo, a); hi = std::max(hi, b); }
    }
};

// The charts whose replot waits for its turn, oldest first; one is replotted per turn of the event loop.
// Its turn is a posted event of low priority: the events already posted (label texts, serial reads, the
// repaint of the chart replotted before) go first, and timers that fall due run between two turns.
class ReplotQueue : public QObject {
public:
    static ReplotQueue& instance()
    {
        static ReplotQueue* queue = new ReplotQueue;   // lives as long as the program
        return *queue;
    }
    // A chart that is already waiting keeps its place, so repeated Redraws replot it once.
    void add(QCustomPlot* plot)
    {
        if (contains(plot)) return;
        waiting_.emplace_back(plot);
        post();
    }
    bool contains(const QCustomPlot* plot) const
    {
        return std::any_of(waiting_.begin(), waiting_.end(), [plot](const QPointer<QCustomPlot>& p) { return p == plot; });
    }
    // Called by Chart's destructor. A deleted plot left in the queue would in any case read as
    // null through its QPointer and be skipped by replotNext.
    void remove(const QCustomPlot* plot)
    {
        std::erase_if(waiting_, [plot](const QPointer<QCustomPlot>& p) { return p == plot; });
    }
    // Replots every waiting chart now, oldest first; a turn event still posted then finds the
    // queue empty.
    void replotAll()
    {
        while (!waiting_.empty()) replotNext();
    }

protected:
    // Each turn replots one chart and posts the next turn only while charts still wait. posted_ is
    // cleared first so that post() can post again.
    bool event(QEvent* e) override
    {
        if (e->type() != kTurn) return QObject::event(e);
        posted_ = false;
        if (!waiting_.empty()) replotNext();   // replotAll may have emptied the queue meanwhile
        if (!waiting_.empty()) post();
        return true;
    }

private:
    static constexpr QEvent::Type kTurn = QEvent::Type(QEvent::User + 734);
    void post()
    {
        // At most one turn event is pending at any time, however many charts wait.
        if (posted_) return;
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kTurn), Qt::LowEventPriority);
    }
    void replotNext()
    {
        // Taken off the queue before replotting, so a Redraw run during the replot can queue the
        // chart again.
        const QPointer<QCustomPlot> plot = waiting_.front();
        waiting_.pop_front();
        // Drawn into the chart's buffer now; the widget (only its own area) repaints with the next paint.
        if (plot) plot->replot(QCustomPlot::rpRefreshHint);
    }
    // QPointers, so a plot deleted while waiting is read as null.
    std::deque<QPointer<QCustomPlot>> waiting_;
    bool posted_ = false;
};

} // namespace

// The message is converted to std::string for runtime_error::what().
ChartError::ChartError(const QString& description) : std::runtime_error(description.toStdString()) {}

// Builds the plot with hidden titles and a hidden legend bar, then shows the empty default state
// through Reset and Redraw.
Chart::Chart(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    plot_ = new QCustomPlot(this);
    box->addWidget(plot_);

    // Not placed in the layout here: applySetup inserts each title above the plot only when its
    // text is not empty.
    title_ = new QCPTextElement(plot_, QString(), pixelFont(17, true));
    subTitle_ = new QCPTextElement(plot_, QString(), pixelFont(13));
    title_->setTextColor(QColor(20, 20, 20));
    subTitle_->setTextColor(QColor(60, 60, 60));
    title_->setVisible(false);
    subTitle_->setVisible(false);

    // The legend goes below the plotting area, in rows of up to four subsets.
    auto* legend = plot_->legend;
    // Taken out of the axis rect's inset so that it can sit in its own row of the layout below the
    // plotting area.
    plot_->axisRect()->insetLayout()->take(legend);
    legend->setFont(pixelFont(12));
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    // Items fill a row of four columns before wrapping to the next row.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, false);
    legend->setWrap(4);
    legend->setRowSpacing(0);
    legend->setColumnSpacing(14);
    legend->setVisible(false);
    legendBar_ = new QCPLayoutGrid;
    legendBar_->addElement(0, 0, new QCPLayoutElement(plot_));
    legendBar_->addElement(0, 1, legend);
    legendBar_->addElement(0, 2, new QCPLayoutElement(plot_));
    // The two empty elements share the spare width equally, which keeps the legend in the middle
    // between them.
    legendBar_->setColumnStretchFactors({1, 0.001, 1});
    legendBar_->setVisible(false);
    plot_->plotLayout()->addElement(1, 0, legendBar_);   // owned by the plot from here on

    // Nothing is drawn on the top layer (it holds only the selection rectangle, which the chart never
    // shows): kept in the one paint buffer of the other layers, a repaint neither clears nor composites a
    // second full-size buffer.
    plot_->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // applySetup adds legend items itself, and only for subsets that have a label.
    plot_->setAutoAddPlottableToLegend(false);
    plot_->axisRect()->setBackground(Qt::white);
    plot_->xAxis2->setVisible(false);
    plot_->yAxis2->setVisible(false);
    // The pools start with the plot's built-in left and right value axes; applySetup adds axes
    // beyond these and trims them again, keeping the first axis of each side.
    leftPool_.push_back(plot_->yAxis);
    rightPool_.push_back(plot_->yAxis2);

    Reset();
    Redraw();
}

Chart::~Chart() { ReplotQueue::instance().remove(plot_); }

// ---------------------------------------------------------------------------------------------- settings

void Chart::Reset()
{
    // Only clears settings and points; the graphs stay until the next applySetup, which
    // setupDirty_ forces.
    mainTitleText_.clear();
    subTitleText_.clear();
    xLabel_.clear();
    subsetCount_ = 0;
    pointCount_ = 0;
    selected_ = 0;
    sharedAxisCount_ = 1;
    back_ = kDefaultBack;
    subsetSettings_.clear();
    axisSettings_.assign(1, AxisSettings{});
    // Each array that has storage goes to spare_ once, so an x shared by two subsets is kept only
    // once, and a later beginPoints can reuse it.
    for (const SubsetData& d : data_) {
        for (const auto& a : {d.x, d.y})
            if (a->capacity() > 0 && std::find(spare_.begin(), spare_.end(), a) == spare_.end()) spare_.push_back(a);
    }
    data_.clear();
    // Releases data_'s own storage; the subset entries come back through dataAt or applySetup.
    data_.shrink_to_fit();
    setupDirty_ = true;
}

void Chart::SetMainTitle(const QString& text) { mainTitleText_ = text; setupDirty_ = true; }
void Chart::SetSubTitle(const QString& text) { subTitleText_ = text; setupDirty_ = true; }
void Chart::SetXAxisLabel(const QString& text) { xLabel_ = text; setupDirty_ = true; }

void Chart::SetSubsetCount(int count)
{
    // Out-of-range counts are clamped to 0..256 rather than rejected.
    subsetCount_ = std::clamp(count, 0, kMaxSubsets);
    setupDirty_ = true;
}

// Lowering the count truncates every subset that holds more points; raising it only lifts the
// limit, and the arrays grow on later writes.
void Chart::SetPointCount(int count)
{
    count = std::max(count, 0);
    if (count < pointCount_) {
        const auto n = std::size_t(count);
        for (std::size_t s = 0; s < data_.size(); ++s) {
            SubsetData& d = data_[s];
            if (d.x->size() > n || d.y->size() > n) {
                // The caller's arrays and any x shared with another subset are copied before
                // resizing, so neither is cut short.
                ownExternal(d);
                ownX(int(s));
                // The graph reads the first `shared` values directly; this gives the subset fresh
                // copies of the first n, and the graph keeps the old arrays until it is rebuilt.
                if (d.shared > n) detach(d, n);
                d.x->resize(n);
                d.y->resize(n);
                // Storage is given back only when less than half of it stays in use: a capacity of
                // 10000 cut to 4000 shrinks, while one cut to 6000 keeps its room.
                if (n < d.x->capacity() / 2) {
                    d.x->shrink_to_fit();
                    d.y->shrink_to_fit();
                }
            }
            // Points past the new end have already been drawn, so the next Redraw must rebuild the
            // graph instead of appending to it.
            if (d.frontier > n) d.rebuild = true;
        }
    }
    pointCount_ = count;
}

Chart::SubsetSettings* Chart::settingsAt(int subset)
{
    if (subset < 0 || subset >= kMaxSubsets) return nullptr;
    // Grows the settings up to this subset; entries in between keep default settings, which
    // applySetup fills with palette colours.
    if (std::size_t(subset) >= subsetSettings_.size()) subsetSettings_.resize(std::size_t(subset) + 1);
    setupDirty_ = true;
    return &subsetSettings_[std::size_t(subset)];
}

void Chart::SetSubsetLabel(int subset, const QString& text)
{
    if (SubsetSettings* s = settingsAt(subset)) s->label = text;
}

void Chart::SetSubsetColor(int subset, const QColor& color)
{
    if (SubsetSettings* s = settingsAt(subset)) s->color = color;
}

void Chart::SetSubsetLineStyle(int subset, LineStyle style)
{
    if (SubsetSettings* s = settingsAt(subset)) s->line = style;
}

void Chart::SetSubsetMarker(int subset, Marker marker)
{
    if (SubsetSettings* s = settingsAt(subset)) s->marker = marker;
}

Chart::AxisSettings& Chart::axisAt(int axis)
{
    // No bound check here; selected_ only ever holds 0 or a value that SelectAxis accepted.
    if (std::size_t(axis) >= axisSettings_.size()) axisSettings_.resize(std::size_t(axis) + 1);
    return axisSettings_[std::size_t(axis)];
}

void Chart::SelectAxis(int axis)
{
    if (axis < 0 || axis >= kMaxAxes) return;
    selected_ = axis;
    // Creates the axis's settings, so applySetup lays the axis out even when nothing else is set
    // for it.
    axisAt(axis);
    setupDirty_ = true;
}

void Chart::SetAxisLabel(const QString& text) { axisAt(selected_).label = text; setupDirty_ = true; }
void Chart::SetAxisColor(const QColor& color) { axisAt(selected_).color = color; setupDirty_ = true; }

void Chart::SetAxisSubsetCount(int axis, int count)
{
    if (axis < 0 || axis >= kMaxAxes) return;
    axisAt(axis).subsetCount = std::max(count, 0);
    setupDirty_ = true;
}

// Never less than 1; applySetup copies it into drawn_.
void Chart::SetSharedAxisCount(int count) { sharedAxisCount_ = std::max(count, 1); setupDirty_ = true; }
void Chart::SetRightAxisLabel(const QString& text) { axisAt(selected_).rightLabel = text; setupDirty_ = true; }
void Chart::SetRightAxisColor(const QColor& color) { axisAt(selected_).rightColor = color; setupDirty_ = true; }

void Chart::SetRightAxisSubsetCount(int count)
{
    axisAt(selected_).rightSubsetCount = std::max(count, 0);
    setupDirty_ = true;
}

void Chart::SetBackColor(const QColor& color) { back_ = color; setupDirty_ = true; }

// ------------------------------------------------------------------------------------------------ points

Chart::SubsetData* Chart::dataAt(int subset)
{
    if (subset < 0 || subset >= kMaxSubsets) return nullptr;
    // Grows data_ to reach this subset; later entries stay empty until points are given.
    if (std::size_t(subset) >= data_.size()) data_.resize(std::size_t(subset) + 1);
    return &data_[std::size_t(subset)];
}

namespace {
// Grows a subset's array to `size` values; its room grows by a quarter at a time, but not beyond `cap`
// when that is given and large enough.
void growTo(std::vector<float>& v, std::size_t size, std::size_t cap)
{
    // Room grows by a quarter plus 1024 values. For example, capacity 8000 and size 8001 want
    // 11024, or 9000 when the cap is 9000. A cap of 0, as AppendPoint passes, or any cap below
    // size leaves the growth unlimited.
    if (size > v.capacity()) {
        std::size_t want = std::max(size, v.capacity() + v.capacity() / 4 + 1024);
        if (cap >= size) want = std::min(want, cap);
        v.reserve(want);
    }
    // The new slots are NaN until they are set, so they count as incomplete points.
    v.resize(size, kNoValue);
}
} // namespace

// Fresh private copies of the first `keep` values; the graph goes on reading the old arrays, and
// the subset no longer shares anything.
void Chart::detach(SubsetData& d, std::size_t keep)
{
    keep = std::min(keep, d.x->size());
    d.x = std::make_shared<Values>(d.x->begin(), d.x->begin() + std::ptrdiff_t(keep));
    d.y = std::make_shared<Values>(d.y->begin(), d.y->begin() + std::ptrdiff_t(keep));
    d.shared = 0;
    d.xShared = false;
}

// The caller's arrays are never written: they are copied first, and the copies are padded to the
// same length with NaN. Then a rebuild is needed, because the graph still reads the caller's
// arrays.
void Chart::ownExternal(SubsetData& d)
{
    if (!d.external) return;
    d.x = std::make_shared<Values>(*d.x);
    d.y = std::make_shared<Values>(*d.y);
    const std::size_t size = std::max(d.x->size(), d.y->size());   // the chart keeps both the same length
    d.x->resize(size, kNoValue);
    d.y->resize(size, kNoValue);
    d.external = false;
    d.xShared = false;
    d.shared = 0;
    d.rebuild = true;
}

// Gives the subset its own x. If this subset's graph reads the shared array, the graph moves to
// the copy, so writes by the other subset into the shared array no longer reach this drawing.
void Chart::ownX(int subset)
{
    SubsetData& d = data_[std::size_t(subset)];
    if (!d.xShared) return;
    auto copy = std::make_shared<Values>(*d.x);
    if (std::size_t(subset) < graphs_.size() && graphs_[std::size_t(subset)]->keys() == d.x)
        graphs_[std::size_t(subset)]->setKeys(copy);
    d.x = std::move(copy);
    d.xShared = false;
}

void Chart::setValue(int subset, int point, double v, bool isX)
{
    // Points outside 0..pointCount_-1 are ignored; setting a point never raises the count.
    if (point < 0 || point >= pointCount_) return;
    SubsetData* d = dataAt(subset);
    if (!d) return;
    ownExternal(*d);
    const auto i = std::size_t(point);
    // Growing writes into x too, so a shared x is copied before it grows.
    if (i >= d->x->size()) {
        ownX(subset);
        growTo(*d->x, i + 1, std::size_t(pointCount_));
        growTo(*d->y, i + 1, std::size_t(pointCount_));
    }
    const float f = static_cast<float>(v);
    if (sameValue((isX ? *d->x : *d->y)[i], f)) return;
    if (isX) ownX(subset);
    // A write among the points the graph reads directly would change the drawing before Redraw, so
    // both arrays are copied whole first.
    if (i < d->shared) detach(*d, d->x->size());
    (isX ? *d->x : *d->y)[i] = f;
    // Points before the frontier have already been drawn, so changing one forces a rebuild; later
    // points are taken up by appendToSubset.
    if (i < d->frontier) d->rebuild = true;
}

void Chart::SetPointX(int subset, int point, double x) { setValue(subset, point, x, true); }
void Chart::SetPointY(int subset, int point, double y) { setValue(subset, point, y, false); }

void Chart::SetSubsetPoints(int subset, const std::vector<double>& x, const std::vector<double>& y)
{
    // Points past the end of the shorter vector are dropped.
    SetSubsetPoints(subset, std::min(x.size(), y.size()), [&](std::size_t i, double& px, double& py) {
        px = x[i];
        py = y[i];
    });
}

// Hands out the spare array with the least capacity that holds n values without having more than
// twice n. For n = 1000 and capacities 1500, 2100 and 3000, only 1500 qualifies. An array that is
// still held elsewhere (use_count above 1) is never taken.
std::shared_ptr<Chart::Values> Chart::takeArray(std::size_t n)
{
    // The smallest spare array that holds n values without holding more than twice as many.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        const std::size_t cap = (*it)->capacity();
        if (it->use_count() == 1 && cap >= n && cap / 2 <= n && (best == spare_.end() || cap < (*best)->capacity()))
            best = it;
    }
    if (best == spare_.end()) return std::make_shared<Values>(n);
    std::shared_ptr<Values> a = std::move(*best);
    spare_.erase(best);
    // Any block minima and maxima kept for this array describe its old values.
    forgetIndex(a.get());   // its values are about to change
    a->resize(n);
    return a;
}

// Hands out raw arrays of n values for the caller to fill. endPoints indexes data_ unchecked, so
// it must follow only a call that returned true.
bool Chart::beginPoints(int subset, std::size_t n, Values*& x, Values*& y)
{
    if (n > std::size_t(std::numeric_limits<int>::max())) return false;
    SubsetData* dp = dataAt(subset);
    if (!dp) return false;
    SubsetData& d = *dp;
    // Raises the point limit to n; it never lowers it.
    pointCount_ = std::max(pointCount_, int(n));
    d.x = takeArray(n);
    d.y = takeArray(n);
    d.shared = 0;
    d.xShared = false;
    d.external = false;
    d.rebuild = true;
    x = d.x.get();
    y = d.y.get();
    return true;
}

void Chart::endPoints(int subset)
{
    // The same x values as another subset's (the time of the same rows): one array serves both (xShared).
    SubsetData& d = data_[std::size_t(subset)];
    // Bitwise equal x arrays of the same length, such as the times of the same rows, are merged
    // into one array: this subset's own x goes back to spare_, and the first match wins.
    const Values& x = *d.x;
    for (std::size_t o = 0; o < data_.size(); ++o) {
        SubsetData& other = data_[o];
        if (o == std::size_t(subset) || other.x->size() != x.size() || x.empty()
            || std::memcmp(other.x->data(), x.data(), x.size() * sizeof(float)) != 0)
            continue;
        spare_.push_back(std::exchange(d.x, other.x));
        // Both subsets are flagged, so a later write through either one copies first in ownX.
        d.xShared = other.xShared = true;
        return;
    }
}

// Adopts the caller's arrays without copying. external means any write by the chart copies them
// first, and a kept index can spare re-scanning them on rebuilds. Null arrays or an unknown subset
// are ignored.
void Chart::SetSubsetArrays(int subset, std::shared_ptr<Values> x, std::shared_ptr<Values> y)
{
    SubsetData* d = dataAt(subset);
    if (!d || !x || !y) return;
    const std::size_t n = std::min(x->size(), y->size());
    if (n > std::size_t(std::numeric_limits<int>::max())) return;
    pointCount_ = std::max(pointCount_, int(n));
    d->x = std::move(x);
    d->y = std::move(y);
    d->shared = 0;
    d->xShared = false;
    d->external = true;
    d->rebuild = true;
}

// Returns the new point's index, or -1 for an unknown subset or a full int range. Unlike setValue,
// it raises the point limit.
int Chart::AppendPoint(int subset, double x, double y)
{
    SubsetData* dp = dataAt(subset);
    if (!dp) return -1;
    SubsetData& d = *dp;
    const std::size_t i = d.x->size();
    if (i >= std::size_t(std::numeric_limits<int>::max())) return -1;
    ownExternal(d);
    ownX(subset);
    pointCount_ = std::max(pointCount_, int(i) + 1);
    // A cap of 0 leaves the room growing by a quarter plus 1024 values at a time.
    growTo(*d.x, i + 1, 0);
    growTo(*d.y, i + 1, 0);
    (*d.x)[i] = static_cast<float>(x);
    (*d.y)[i] = static_cast<float>(y);
    return int(i);
}

// ------------------------------------------------------------------------------------------------ drawing

QColor Chart::defaultSubsetColor(int subset)
{
    // Twelve colours that repeat: subset 13 gets the same colour as subset 1.
    static const QColor palette[] = {
        QColor(0, 128, 0),   QColor(0, 0, 128),     QColor(220, 0, 0),   QColor(128, 0, 128),
        QColor(0, 128, 128), QColor(200, 120, 0),   QColor(70, 70, 70),  QColor(0, 160, 255),
        QColor(160, 0, 60),  QColor(100, 160, 0),   QColor(120, 80, 40), QColor(255, 0, 255),
    };
    return palette[std::size_t(subset) % std::size(palette)];
}

void Chart::styleAxis(QCPAxis* a, const QString& label, const QColor& color) const
{
    // An invalid colour falls back to the default dark grey for the label, the tick labels and
    // every pen.
    const QColor c = color.isValid() ? color : kDefaultAxisColor;
    a->setVisible(true);
    a->setTickLabels(true);
    a->setLabel(label);
    a->setLabelFont(pixelFont(13));
    a->setTickLabelFont(pixelFont(12));
    a->setLabelColor(c);
    a->setTickLabelColor(c);
    a->setBasePen(QPen(c, 1));
    a->setTickPen(QPen(c, 1));
    a->setSubTickPen(QPen(c, 1));
    a->setLowerEnding(QCPLineEnding::esNone);
    a->setUpperEnding(QCPLineEnding::esNone);
    a->setPadding(6);
    a->setLabelPadding(4);
}

void Chart::applySetup()
{
    // Titles and legend rows around the plotting area; empty ones take no room.
    auto* grid = plot_->plotLayout();
    // The titles and the legend bar are taken out, and simplify removes the rows they leave empty;
    // the visible ones are then inserted again from the top, in order.
    for (QCPLayoutElement* e : {static_cast<QCPLayoutElement*>(title_), static_cast<QCPLayoutElement*>(subTitle_),
                                static_cast<QCPLayoutElement*>(legendBar_)}) {
        if (e->layout() == grid) grid->take(e);
    }
    grid->simplify();
    title_->setText(mainTitleText_);
    subTitle_->setText(subTitleText_);
    title_->setVisible(!mainTitleText_.isEmpty());
    subTitle_->setVisible(!subTitleText_.isEmpty());
    int row = 0;
    for (QCPTextElement* t : {title_, subTitle_}) {
        if (!t->visible()) continue;
        grid->insertRow(row);
        grid->addElement(row, 0, t);
        // Only the first row gets a top margin.
        t->setMargins(QMargins(4, row == 0 ? 6 : 0, 4, 2));
        ++row;
    }

    plot_->setBackground(QBrush(back_));
    // An opaque background covers the whole widget in its paint event: nothing beneath it is painted first.
    plot_->setAttribute(Qt::WA_OpaquePaintEvent, back_.alpha() == 255);

    // Which subsets each axis carries: in order by the axes' counts, the rest on the last axis; of an
    // axis's subsets the last ones go to its right-hand scale.
    const int axisCount = std::max<int>(1, int(axisSettings_.size()));
    std::vector<int> subsetAxis(std::size_t(subsetCount_), axisCount - 1);
    std::vector<std::vector<int>> carried(static_cast<std::size_t>(axisCount));
    {
        int s = 0;
        // Example: axis counts {2, 1} with 5 subsets put subsets 0 and 1 on axis 0 and subset 2 on
        // axis 1, and subsets 3 and 4 default to the last axis, 1. With one right-hand subset on
        // axis 1, subset 4 goes to its right scale.
        for (int a = 0; a < axisCount && s < subsetCount_; ++a) {
            const int n = std::max(0, axisSettings_[std::size_t(a)].subsetCount);
            for (int k = 0; k < n && s < subsetCount_; ++k, ++s) subsetAxis[std::size_t(s)] = a;
        }
        for (int i = 0; i < subsetCount_; ++i) carried[std::size_t(subsetAxis[std::size_t(i)])].push_back(i);
    }
    std::vector<bool> onRight(std::size_t(subsetCount_), false);
    for (int a = 0; a < axisCount; ++a) {
        const auto& list = carried[std::size_t(a)];
        const int r = std::min<int>(axisSettings_[std::size_t(a)].rightSubsetCount, int(list.size()));
        for (int k = int(list.size()) - r; k < int(list.size()); ++k) onRight[std::size_t(list[std::size_t(k)])] = true;
    }

    // Sides: axis 0 on the left; an axis with a right-hand scale keeps its own scale on the left; the
    // others go to the side with fewer scales so far.
    int leftUsed = 0, rightUsed = 0;
    struct Place { bool mainLeft; int mainIdx; int rightIdx; };
    std::vector<Place> places(static_cast<std::size_t>(axisCount));
    for (int a = 0; a < axisCount; ++a) {
        const AxisSettings& sp = axisSettings_[std::size_t(a)];
        const bool hasRight = sp.rightSubsetCount > 0 || !sp.rightLabel.isEmpty();
        Place& p = places[std::size_t(a)];
        // Example with no right-hand scales: axis 0 goes left, axis 1 goes right because left
        // already has one, and axis 2 goes left because the sides are even again.
        p.mainLeft = a == 0 || hasRight || leftUsed <= rightUsed;
        p.mainIdx = p.mainLeft ? leftUsed++ : rightUsed++;
        p.rightIdx = hasRight ? rightUsed++ : -1;
    }
    auto* rect = plot_->axisRect();
    while (int(leftPool_.size()) < leftUsed) leftPool_.push_back(rect->addAxis(QCPAxis::atLeft));
    while (int(rightPool_.size()) < rightUsed) rightPool_.push_back(rect->addAxis(QCPAxis::atRight));

    // drawn_ records the setup as it was applied; the reading methods answer from it rather than
    // from pending settings.
    drawn_.axes.assign(std::size_t(axisCount), DrawnAxis{});
    for (int a = 0; a < axisCount; ++a) {
        const AxisSettings& sp = axisSettings_[std::size_t(a)];
        const Place& p = places[std::size_t(a)];
        DrawnAxis& da = drawn_.axes[std::size_t(a)];
        da.main = p.mainLeft ? leftPool_[std::size_t(p.mainIdx)] : rightPool_[std::size_t(p.mainIdx)];
        styleAxis(da.main, sp.label, sp.color);
        // Only axis 0 draws horizontal grid lines.
        da.main->grid()->setVisible(a == 0);
        if (p.rightIdx >= 0) {
            da.right = rightPool_[std::size_t(p.rightIdx)];
            styleAxis(da.right, sp.rightLabel, sp.rightColor);
            da.right->grid()->setVisible(false);
        }
    }
    styleAxis(plot_->xAxis, xLabel_, QColor());
    plot_->xAxis->grid()->setVisible(true);

    // Graphs: one per subset, in subset order.
    while (int(graphs_.size()) > subsetCount_) {
        plot_->removeGraph(graphs_.back());
        graphs_.pop_back();
    }
    // Every graph gets a subset entry, even one with no points yet.
    if (data_.size() < std::size_t(subsetCount_)) data_.resize(std::size_t(subsetCount_));
    plot_->legend->clearItems();
    drawn_.subsets.assign(std::size_t(subsetCount_), SubsetSettings{});
    for (int s = 0; s < subsetCount_; ++s) {
        const DrawnAxis& da = drawn_.axes[std::size_t(subsetAxis[std::size_t(s)])];
        QCPAxis* valueAxis = onRight[std::size_t(s)] ? da.right : da.main;
        if (int(graphs_.size()) <= s) {
            graphs_.push_back(new ChartGraph(plot_->xAxis, valueAxis));   // owned by the plot
            graphs_.back()->setAdaptiveSampling(true);
            // A new graph has no points, so the next applyData rebuilds it.
            data_[std::size_t(s)].rebuild = true;
        }
        ChartGraph* g = graphs_[std::size_t(s)];
        g->setValueAxis(valueAxis);
        SubsetSettings sp = std::size_t(s) < subsetSettings_.size() ? subsetSettings_[std::size_t(s)] : SubsetSettings{};
        if (!sp.color.isValid()) sp.color = defaultSubsetColor(s);
        // A 1 px pen keeps the raster engine on its fast polyline path; a wider one goes through the
        // stroker, many times slower on every redraw.
        g->setPen(QPen(sp.color, 1, penStyle(sp.line)));
        g->setLineStyle(sp.line == LineStyle::None ? QCPGraph::lsNone : QCPGraph::lsLine);
        g->setScatterStyle(scatterStyle(sp.marker, sp.color));
        g->setName(sp.label);
        // A subset without a label gets no legend item.
        if (!sp.label.isEmpty()) plot_->legend->addItem(new ChartLegendItem(plot_->legend, g));
        drawn_.subsets[std::size_t(s)] = sp;
    }

    // Scales no axis uses any more: the first left and right ones stay, hidden; the others go.
    auto trim = [&](std::vector<QCPAxis*>& pool, int used) {
        // Each side keeps at least one axis; when a side is unused, that axis is hidden together
        // with its grid lines, and styleAxis shows it again when it is used.
        while (int(pool.size()) > std::max(used, 1)) {
            rect->removeAxis(pool.back());
            pool.pop_back();
        }
        if (used == 0) {
            pool.front()->setVisible(false);
            pool.front()->grid()->setVisible(false);
        }
    };
    trim(leftPool_, leftUsed);
    trim(rightPool_, rightUsed);

    const bool legendShown = plot_->legend->itemCount() > 0;
    plot_->legend->setVisible(legendShown);
    legendBar_->setVisible(legendShown);
    if (legendShown) {
        const int legendRow = grid->rowCount();
        grid->addElement(legendRow, 0, legendBar_);
        plot_->legend->setMargins(QMargins(8, 2, 8, 6));
        // The tiny stretch factors give the title and legend rows only the height they need; the
        // plotting area takes the rest.
        grid->setRowStretchFactor(legendRow, 0.001);
    }
    for (int r = 0; r < row; ++r) grid->setRowStretchFactor(r, 0.001);

    drawn_.sharedAxisCount = sharedAxisCount_;
    drawn_.backColor = back_;
    drawn_.subsetAxis = subsetAxis;
    drawn_.subsetRight = onRight;
    setupDirty_ = false;
}

const Chart::KeptIndex* Chart::keptIndex(const SubsetData& d) const
{
    // Only adopted arrays have a kept index. It matches only while both arrays are still the very
    // same objects; expired entries never match.
    if (!d.external) return nullptr;
    for (const KeptIndex& k : kept_)
        if (k.x.lock() == d.x && k.y.lock() == d.y) return &k;
    return nullptr;
}

void Chart::keepIndex(const SubsetData& d, const ChartGraph& g)
{
    // Drops entries whose arrays are gone and the old entry for these arrays. A new one is stored
    // only when the graph reads the caller's arrays directly.
    std::erase_if(kept_, [&](const KeptIndex& k) {
        return k.x.expired() || k.y.expired() || (k.x.lock() == d.x && k.y.lock() == d.y);
    });
    if (!d.external || g.keys() != d.x || g.values() != d.y) return;
    const auto [lo, hi] = g.blocks();
    kept_.push_back({d.x, d.y, g.count(), lo, hi});
}

void Chart::forgetIndex(const Values* array)
{
    // Drops every entry that names this array, on either side, together with any whose arrays have
    // expired.
    std::erase_if(kept_, [&](const KeptIndex& k) {
        return k.x.expired() || k.y.expired() || k.x.lock().get() == array || k.y.lock().get() == array;
    });
}

void Chart::rebuildSubset(SubsetData& d, ChartGraph& g)
{
    const Values& x = *d.x;
    const Values& y = *d.y;
    const std::size_t n = std::min({x.size(), y.size(), std::size_t(pointCount_)});
    // Every point complete and x ascending: the drawing reads the given arrays themselves. Of arrays drawn
    // before, only the points after those looked at then.
    const KeptIndex* kept = keptIndex(d);
    // Points covered by a kept index were checked when it was stored; only the points after them
    // are scanned.
    const std::size_t known = kept ? std::min(kept->n, n) : 0;
    bool direct = true;
    // Direct drawing needs every point complete and x never decreasing.
    for (std::size_t i = known; i < n && direct; ++i)
        direct = complete(x[i], y[i]) && (i == 0 || x[i] >= x[i - 1]);
    std::size_t frontier = n;
    if (direct) {
        if (kept) g.setPoints(d.x, d.y, n, known, kept->blockMin, kept->blockMax);
        else g.setPoints(d.x, d.y, n);
        // The graph now reads the first n values of the arrays, so a later write among them copies
        // first (see setValue).
        d.shared = n;
        keepIndex(d, g);
    } else {
        std::vector<std::pair<float, float>> pts;
        // Example: x = [1, NaN, 3, 2] with every y set gives the points at 1, 3 and 2, sorted to
        // 1, 2, 3, and a frontier of 4. Incomplete points after the last complete one stay past
        // the frontier and are looked at again by appendToSubset.
        frontier = 0;
        bool sorted = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (!complete(x[i], y[i])) continue;
            if (!pts.empty() && x[i] < pts.back().first) sorted = false;
            pts.emplace_back(x[i], y[i]);
            frontier = i + 1;
        }
        // Points of equal x keep their order, as appending keeps it.
        if (!sorted) std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto keys = std::make_shared<Values>(pts.size()), values = std::make_shared<Values>(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            (*keys)[i] = pts[i].first;
            (*values)[i] = pts[i].second;
        }
        g.setPoints(std::move(keys), std::move(values), pts.size());
        // The graph holds its own copies, so writes into the subset's arrays never need to detach.
        d.shared = 0;
    }
    const std::size_t count = g.count();
    d.hasRange = count > 0;
    if (d.hasRange) {
        // The keys are ascending, so the first and last are the key range, and the last key is the
        // one appends must not go below.
        d.kmin = g.key(0);
        d.kmax = d.lastKey = g.key(count - 1);
        const auto [lo, hi] = g.valueRange();
        d.vmin = lo;
        d.vmax = hi;
    }
    d.frontier = frontier;
    d.rebuild = false;
    ++stats_.rebuiltSubsets;
}

bool Chart::appendToSubset(SubsetData& d, ChartGraph& g)
{
    const Values& x = *d.x;
    const Values& y = *d.y;
    const std::size_t n = std::min({x.size(), y.size(), std::size_t(pointCount_)});
    // True when the graph reads the subset's arrays themselves, not copies of them.
    const bool direct = g.keys() == d.x && g.values() == d.y;
    // All new complete points must come at or after the last drawn x, in order; a drawing that reads the
    // given arrays takes no point without a value.
    double last = d.hasRange ? d.lastKey : -std::numeric_limits<double>::infinity();
    std::size_t added = 0;
    for (std::size_t i = d.frontier; i < n; ++i) {
        if (!complete(x[i], y[i])) {
            // Direct drawing cannot leave a gap, so an incomplete point means a rebuild, which
            // draws from copies.
            if (direct) return false;
            continue;
        }
        // An x below the last one drawn breaks the order; returning false makes applyData rebuild
        // and sort.
        if (x[i] < last) return false;
        last = x[i];
        ++added;
    }
    // Nothing new: the frontier stays, so trailing incomplete points are checked again next time.
    if (added == 0) return true;
    const std::size_t before = g.count();
    if (direct) {
        // The graph already reads these arrays; only its count grows.
        d.frontier = n;
        d.shared = n;
    } else {
        Values& keys = *g.keys();
        Values& values = *g.values();
        // The new complete points are copied into the graph's own arrays; the frontier ends after
        // the last one copied.
        for (std::size_t i = d.frontier; i < n; ++i) {
            if (!complete(x[i], y[i])) continue;
            growTo(keys, keys.size() + 1, 0);
            growTo(values, values.size() + 1, 0);
            keys.back() = x[i];
            values.back() = y[i];
            d.frontier = i + 1;
        }
    }
    g.grow(before + added);
    for (std::size_t i = before; i < before + added; ++i) {
        const double k = g.key(i), v = g.value(i);
        if (!d.hasRange) {
            d.kmin = d.kmax = k;
            d.vmin = d.vmax = v;
            d.hasRange = true;
        } else {
            // kmin is left as it is, because new keys never come below the last key.
            d.kmax = std::max(d.kmax, k);
            d.vmin = std::min(d.vmin, v);
            d.vmax = std::max(d.vmax, v);
        }
        d.lastKey = k;
    }
    stats_.appendedPoints += added;
    return true;
}

void Chart::applyData(int subset)
{
    SubsetData& d = data_[std::size_t(subset)];
    ChartGraph& g = *graphs_[std::size_t(subset)];
    // A subset flagged for rebuild, or one whose new points appendToSubset refuses, is rebuilt
    // from all its points.
    if (d.rebuild || !appendToSubset(d, g)) rebuildSubset(d, g);
    g.syncContainer();
}

void Chart::applyRanges()
{
    Range keys;
    std::vector<Range> mains(drawn_.axes.size()), rights(drawn_.axes.size());
    for (int s = 0; s < subsetCount(); ++s) {
        const SubsetData& d = data_[std::size_t(s)];
        if (!d.hasRange) continue;
        keys.add(d.kmin, d.kmax);
        const auto a = std::size_t(drawn_.subsetAxis[std::size_t(s)]);
        (drawn_.subsetRight[std::size_t(s)] ? rights[a] : mains[a]).add(d.vmin, d.vmax);
    }
    // The x range is the exact span of the keys, padded only when there is a single key value; for
    // keys 0..120 it is 0..120.
    if (keys.has) plot_->xAxis->setRange(keys.lo == keys.hi ? paddedRange(keys.lo, keys.hi) : QCPRange(keys.lo, keys.hi));
    else plot_->xAxis->setRange(0, 1);
    for (std::size_t a = 0; a < drawn_.axes.size(); ++a) {
        const DrawnAxis& da = drawn_.axes[a];
        // Value axes are padded; an axis with no data shows 0..1.
        da.main->setRange(mains[a].has ? paddedRange(mains[a].lo, mains[a].hi) : QCPRange(0, 1));
        if (da.right) da.right->setRange(rights[a].has ? paddedRange(rights[a].lo, rights[a].hi) : QCPRange(0, 1));
    }
}

void Chart::Redraw()
{
    // stats_ counts only the work of this Redraw.
    stats_ = {};
    if (setupDirty_) applySetup();
    for (int s = 0; s < subsetCount(); ++s) applyData(s);
    // Spare arrays not taken by beginPoints since Reset are freed once there are points, so they
    // are reused only between a Reset and the next Redraw.
    if (pointCount_ > 0) {
        spare_.clear();
        spare_.shrink_to_fit();
    }
    applyRanges();
    drawn_.pointCount = pointCount_;
    // In turn, the chart waits in the program-wide queue; otherwise QCustomPlot's own queued
    // replot draws it.
    if (replotInTurn_) ReplotQueue::instance().add(plot_);
    else plot_->replot(QCustomPlot::rpQueuedReplot);
}

void Chart::SetReplotInTurn(bool inTurn)
{
    if (replotInTurn_ == inTurn) return;
    replotInTurn_ = inTurn;
    // A chart that is waiting when the mode is switched off leaves the queue and gets
    // QCustomPlot's queued replot instead, so its replot is not lost.
    if (!inTurn && replotPending()) {
        ReplotQueue::instance().remove(plot_);
        plot_->replot(QCustomPlot::rpQueuedReplot);
    }
}

bool Chart::replotPending() const { return replotInTurn_ && ReplotQueue::instance().contains(plot_); }

// Replots every waiting chart of every Chart at once, oldest first.
void Chart::replotWaitingCharts() { ReplotQueue::instance().replotAll(); }

// ----------------------------------------------------------------------------------------------- printing

namespace {
// The print dialog's "..." file choice and its file-name completion list folders with Qt's provider, which
// reads the listed files to tell their kinds: the program's own chooser and provider take their place. A
// dialog built otherwise (another platform's) keeps its own; the lock guard covers it.
void useOwnFileChooser(QPrintDialog& dialog)
{
    // The dialog's widgets are found by their object names; if any one is missing, the dialog is
    // left as it is.
    auto* browse = dialog.findChild<QToolButton*>(QStringLiteral("fileBrowser"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    if (!browse || !name || !printers) return;
    if (QCompleter* completer = name->completer())
        if (auto* model = qobject_cast<QFileSystemModel*>(completer->model()))
            model->setIconProvider(&nameOnlyIconProvider());
    // Drops every connection on the button's clicked signal, so only the chooser below runs.
    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, name, printers] {
        const QString chosen = chooseSaveFile(&dialog, QPrintDialog::tr("Print To File ..."), {}, name->text(), 0,
                                              false);
        if (chosen.isEmpty()) return;
        name->setText(chosen);
        // The file entry is the last one in the printers list.
        printers->setCurrentIndex(printers->count() - 1);   // the file entry, as the dialog's own choice does
    });
}
} // namespace

// With no printer given, a landscape high-resolution printer is chosen through a dialog, and
// cancelling returns false. Failures to open or to print throw ChartError.
bool Chart::PrintChart(QPrinter* printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        own->setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(own.get(), this);
        useOwnFileChooser(dialog);
        // Whatever else the dialog opened, the lock is restored after it (and each second while it is open).
        const int result = dialog.exec();
        // Runs whether the dialog was accepted or not.
        keepDatabaseLock();
        if (result != QDialog::Accepted) return false;
        printer = own.get();
    }
    // Only used in the error message: the output file if there is one, otherwise the printer's
    // name.
    const QString name = printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();

    QCPPainter painter;
    if (!painter.begin(printer))
        throw ChartError(QStringLiteral("The chart could not be printed: the printer %1 could not be opened.")
                             .arg(name.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("\"%1\"").arg(name)));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);

    // The chart at its size on screen (or a usual size when it has not been laid out), scaled to the page.
    int w = plot_->width(), h = plot_->height();
    // A plot smaller than 200x120, for example one never laid out at 100x30, prints at 985x400.
    if (w < 200 || h < 120) {
        w = 985;
        h = 400;
    }
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    // Fits the page and keeps the aspect ratio: a 6000x4000 px page and a 985x400 chart give
    // min(6.09, 10) = 6.09.
    const double scale = std::min(page.width() / w, page.height() / h);
    painter.scale(scale, scale);
    plot_->toPainter(&painter, w, h);
    const bool ended = painter.end();
    // toPainter laid the plot out at w x h, so the widget is laid out again at its own size.
    plot_->replot(QCustomPlot::rpQueuedReplot);   // lay the widget out for its own size again
    if (!ended || printer->printerState() == QPrinter::Error)
        throw ChartError(QStringLiteral("The chart could not be printed: the printer reported an error."));
    return true;
}

// ---------------------------------------------------------------------------------------------- reading

QString Chart::mainTitle() const { return title_->text(); }
QString Chart::subTitle() const { return subTitle_->text(); }
QString Chart::xAxisLabel() const { return plot_->xAxis->label(); }

QCPAxis* Chart::valueAxis(int axis, bool rightScale) const
{
    // Null for an unknown axis or a missing right scale; it answers from the last applied setup,
    // not from pending settings.
    if (axis < 0 || std::size_t(axis) >= drawn_.axes.size()) return nullptr;
    const DrawnAxis& da = drawn_.axes[std::size_t(axis)];
    return rightScale ? da.right : da.main;
}

namespace {
QString labelOf(const QCPAxis* a) { return a ? a->label() : QString(); }
// The colour is read from the base pen, which styleAxis sets.
QColor colorOf(const QCPAxis* a) { return a ? a->basePen().color() : QColor(); }

// The keys or the values of a graph's points, in drawing order; empty for no graph.
std::vector<double> drawnColumn(const ChartGraph* g, bool keys)
{
    // The points as the graph holds them: only complete ones, sorted by x, with floats widened to
    // double.
    std::vector<double> out;
    if (g) {
        out.reserve(g->count());
        for (std::size_t i = 0; i < g->count(); ++i) out.push_back(keys ? g->key(i) : g->value(i));
    }
    return out;
}
} // namespace

QString Chart::axisLabel(int axis) const { return labelOf(valueAxis(axis)); }
QColor Chart::axisColor(int axis) const { return colorOf(valueAxis(axis)); }
bool Chart::hasRightAxis(int axis) const { return valueAxis(axis, true) != nullptr; }
QString Chart::rightAxisLabel(int axis) const { return labelOf(valueAxis(axis, true)); }
QColor Chart::rightAxisColor(int axis) const { return colorOf(valueAxis(axis, true)); }

QCPGraph* Chart::graph(int subset) const
{
    if (subset < 0 || subset >= subsetCount()) return nullptr;
    return graphs_[std::size_t(subset)];
}

QString Chart::subsetLabel(int subset) const
{
    QCPGraph* g = graph(subset);
    return g ? g->name() : QString();
}

QColor Chart::subsetColor(int subset) const
{
    QCPGraph* g = graph(subset);
    // Read from the pen, so a subset without a colour of its own reports its palette colour.
    return g ? g->pen().color() : QColor();
}

Chart::LineStyle Chart::subsetLineStyle(int subset) const
{
    // Answered from drawn_, as applied by the last Redraw.
    return graph(subset) ? drawn_.subsets[std::size_t(subset)].line : LineStyle::None;
}

Chart::Marker Chart::subsetMarker(int subset) const
{
    return graph(subset) ? drawn_.subsets[std::size_t(subset)].marker : Marker::None;
}

int Chart::subsetAxis(int subset) const
{
    return graph(subset) ? drawn_.subsetAxis[std::size_t(subset)] : -1;
}

bool Chart::subsetOnRightAxis(int subset) const
{
    return graph(subset) && drawn_.subsetRight[std::size_t(subset)];
}

std::vector<double> Chart::drawnX(int subset) const
{
    return drawnColumn(graph(subset) ? graphs_[std::size_t(subset)] : nullptr, true);
}

std::vector<double> Chart::drawnY(int subset) const
{
    return drawnColumn(graph(subset) ? graphs_[std::size_t(subset)] : nullptr, false);
}

std::size_t Chart::pointMemoryBytes() const
{
    std::size_t bytes = 0;
    // Capacity rather than size is counted, and an array shared by subsets or by a graph counts
    // once.
    std::vector<const Values*> counted;   // an array shared by subsets counts once
    for (const auto& d : data_) {
        for (const Values* a : {d.x.get(), d.y.get()}) {
            if (std::find(counted.begin(), counted.end(), a) != counted.end()) continue;
            counted.push_back(a);
            bytes += a->capacity() * sizeof(float);
        }
    }
    for (const auto& a : spare_) bytes += a->capacity() * sizeof(float);
    for (const KeptIndex& k : kept_) bytes += (k.blockMin.capacity() + k.blockMax.capacity()) * sizeof(float);
    for (std::size_t s = 0; s < graphs_.size(); ++s) {
        const ChartGraph* g = graphs_[s];
        // A graph's arrays are added only when its keys are not the subset's x, that is, when it
        // holds copies of its own.
        const bool own = s >= data_.size() || g->keys() != data_[s].x;
        if (own && g->keys()) bytes += (g->keys()->capacity() + g->values()->capacity()) * sizeof(float);
        bytes += g->indexBytes() + g->containerBytes();
    }
    return bytes;
}

} // namespace platform
