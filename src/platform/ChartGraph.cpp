/*
 * Keeps a graph's points as shared float arrays, plus the lowest and highest value of each block
 * of kBlock points, and paints a plain line from a per-pixel reduction of the visible points
 * instead of from QCustomPlot's container. setPoints takes the arrays and reuses whole precomputed
 * blocks. grow extends the blocks from the first incomplete one, and extremes combines partial
 * scans with whole blocks. draw paints lineData's points itself when columns() holds; otherwise
 * syncContainer copies every point into the base container, only while containerStale_ is set, and
 * the base class draws.
 */
#include "platform/ChartGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

void ChartGraph::setPoints(std::shared_ptr<Values> keys, std::shared_ptr<Values> values, std::size_t n)
{
    // No precomputed blocks are given, so grow computes every block from point 0.
    setPoints(std::move(keys), std::move(values), n, 0, {}, {});
}

void ChartGraph::setPoints(std::shared_ptr<Values> keys, std::shared_ptr<Values> values, std::size_t n,
                           std::size_t indexed, const Values& blockMin, const Values& blockMax)
{
    keys_ = std::move(keys);
    values_ = std::move(values);
    // Whole blocks only: a last block of fewer points is made again by grow from its first point.
    indexed = std::min({indexed, n, blockMin.size() * kBlock, blockMax.size() * kBlock});
    // Example: with indexed 150, whole is 2 and count_ becomes 128, so grow recomputes block 2
    // from point 128 onwards.
    const std::size_t whole = indexed / kBlock;
    blockMin_.assign(blockMin.begin(), blockMin.begin() + std::ptrdiff_t(whole));
    blockMax_.assign(blockMax.begin(), blockMax.begin() + std::ptrdiff_t(whole));
    count_ = whole * kBlock;
    grow(n);
    // grow may have resized the vectors, and indexBytes reports capacity, so extra capacity is
    // released here.
    blockMin_.shrink_to_fit();
    blockMax_.shrink_to_fit();
}

void ChartGraph::grow(std::size_t n)
{
    // from is the first block that may be incomplete. With count_ 100, from is 1, so block 1 is
    // rebuilt over points 64 up to the new end.
    const std::size_t from = count_ / kBlock;
    count_ = n;
    // Rounds up: n = 130 gives 3 blocks, the last holding only points 128 and 129.
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    blockMin_.resize(blocks);
    blockMax_.resize(blocks);
    const float* v = values_ ? values_->data() : nullptr;
    for (std::size_t b = from; b < blocks; ++b) {
        const std::size_t end = std::min(n, (b + 1) * kBlock);
        // Each block starts from its own first point, so a short last block needs no sentinel
        // value.
        float lo = v[b * kBlock], hi = lo;
        for (std::size_t i = b * kBlock + 1; i < end; ++i) {
            lo = std::min(lo, v[i]);
            hi = std::max(hi, v[i]);
        }
        blockMin_[b] = lo;
        blockMax_[b] = hi;
    }
    // Any growth makes QCustomPlot's copy out of date for the non-column styles.
    containerStale_ = true;
}

bool ChartGraph::columns() const
{
    // lineData walks keys left to right as pixel columns, which these key-axis checks make valid.
    return mLineStyle == lsLine && mScatterStyle.isNone() && mBrush.style() == Qt::NoBrush && mKeyAxis
        && mKeyAxis->orientation() == Qt::Horizontal && !mKeyAxis->rangeReversed()
        && mKeyAxis->scaleType() == QCPAxis::stLinear && selection().isEmpty();
}

void ChartGraph::syncContainer()
{
    if (columns()) {
        // In column mode the container is emptied and its memory released, so the points are not
        // held twice. Staleness is kept so that switching style copies them again.
        if (!mDataContainer->isEmpty()) mDataContainer->clear();
        mDataContainer->squeeze(true, true);
        containerStale_ = true;
        return;
    }
    // The copy is skipped when nothing has changed since the last one.
    if (!containerStale_) return;
    QVector<QCPGraphData> all(static_cast<qsizetype>(count_));
    for (std::size_t i = 0; i < count_; ++i) all[qsizetype(i)] = QCPGraphData(key(i), value(i));
    mDataContainer->set(all, true);
    containerStale_ = false;
}

std::pair<float, float> ChartGraph::extremes(std::size_t i, std::size_t j) const
{
    const float* v = values_->data();
    // Starting from v[i] is why each scan begins at i + 1.
    float lo = v[i], hi = v[i];
    auto scan = [&](std::size_t a, std::size_t b) {
        for (; a < b; ++a) {
            lo = std::min(lo, v[a]);
            hi = std::max(hi, v[a]);
        }
    };
    // b0 rounds i up and b1 rounds j down. For i = 10 and j = 200, it scans 11–63, reads blocks 1
    // and 2 (points 64–191), then scans 192–199. For i = 10 and j = 100, b0 equals b1, so it is a
    // plain scan.
    const std::size_t b0 = (i + kBlock - 1) / kBlock, b1 = j / kBlock;   // whole blocks [b0, b1)
    if (b0 >= b1) {
        scan(i + 1, j);
        return {lo, hi};
    }
    scan(i + 1, b0 * kBlock);
    for (std::size_t b = b0; b < b1; ++b) {
        lo = std::min(lo, blockMin_[b]);
        hi = std::max(hi, blockMax_[b]);
    }
    scan(b1 * kBlock, j);
    return {lo, hi};
}

QVector<QCPGraphData> ChartGraph::lineData() const
{
    QVector<QCPGraphData> out;
    QCPAxis* keyAxis = mKeyAxis.data();
    if (!keyAxis || count_ == 0) return out;

    // The visible points and one more on each side (QCPDataContainer::findBegin and findEnd).
    const float* k = keys_->data();
    const QCPRange range = keyAxis->range();
    const float* first = std::lower_bound(k, k + count_, range.lower, [](float a, double b) { return double(a) < b; });
    if (first != k) --first;
    const float* last = std::upper_bound(k, k + count_, range.upper, [](double a, float b) { return a < double(b); });
    if (last != k + count_) ++last;
    const std::size_t begin = std::size_t(first - k), end = std::size_t(last - k);
    if (begin >= end) return out;

    // Adaptive sampling only with at least two points per pixel on average.
    const int dataCount = int(end - begin);
    int maxCount = std::numeric_limits<int>::max();
    if (mAdaptiveSampling) {
        // Example: a 300-pixel span allows 602 points, so 1000 visible points are reduced while
        // 500 are drawn as they are.
        const double keyPixelSpan = std::abs(keyAxis->coordToPixel(key(begin)) - keyAxis->coordToPixel(key(end - 1)));
        // The guard avoids an int overflow on extreme zoom.
        if (2 * keyPixelSpan + 2 < double(std::numeric_limits<int>::max())) maxCount = int(2 * keyPixelSpan + 2);
    }
    if (!mAdaptiveSampling || dataCount < maxCount) {
        out.resize(dataCount);
        for (std::size_t i = begin; i < end; ++i) out[qsizetype(i - begin)] = QCPGraphData(key(i), value(i));
        return out;
    }

    // Pixel intervals: one starts at the pixel of its first point and holds every point before the next
    // pixel (the key axis is horizontal and not reversed here).
    auto intervalStart = [&](double key) { return keyAxis->pixelToCoord(int(keyAxis->coordToPixel(key))); };
    // start is the key at the left edge of the pixel that holds the point.
    double start = intervalStart(key(begin));
    double lastIntervalEnd = start;
    // epsilon is the key width of one pixel.
    const double epsilon = std::abs(start - keyAxis->pixelToCoord(keyAxis->coordToPixel(start) + 1.0));
    // The first point at or after `limit` past point i: a galloping search from i, as the next pixel's
    // points lie close by.
    auto nextAtOrAfter = [&](std::size_t i, double limit) {
        std::size_t lo = i + 1, step = 1;
        // Doubles the step while the last point of the span is still left of the limit, then
        // binary-searches the final span. If i + 1 equals end, the result is end.
        while (lo + step < end && double(k[lo + step - 1]) < limit) {
            lo += step;
            step *= 2;
        }
        const std::size_t hi = std::min(end, lo + step);
        return std::size_t(std::lower_bound(k + lo, k + hi, limit, [](float a, double b) { return double(a) < b; }) - k);
    };
    // Room for at most four points per pixel column, plus the two beyond the edges.
    out.reserve(qsizetype(4 * std::min<std::size_t>(end - begin, std::size_t(keyAxis->axisRect()->width()) + 2)));
    std::size_t i = begin;
    while (true) {
        const double limit = start + epsilon;
        const std::size_t j = nextAtOrAfter(i, limit);
        // Two or more points in this pixel give fractional x offsets, so the first, lowest,
        // highest and last values stay in x order.
        if (j - i >= 2) {
            // The first value is only added when the previous interval ended more than a pixel
            // before this one.
            if (lastIntervalEnd < start - epsilon) out.append(QCPGraphData(start + epsilon * 0.2, value(i)));
            const auto [lo, hi] = extremes(i, j);
            out.append(QCPGraphData(start + epsilon * 0.25, lo));
            out.append(QCPGraphData(start + epsilon * 0.75, hi));
            // The last value is only added when the next point lies more than two pixels away.
            if (j < end && key(j) > start + epsilon * 2) out.append(QCPGraphData(start + epsilon * 0.8, value(j - 1)));
        } else {
            // A lone point keeps its exact key.
            out.append(QCPGraphData(key(i), value(i)));
        }
        if (j >= end) break;
        lastIntervalEnd = key(j - 1);
        i = j;
        start = intervalStart(key(i));
    }
    return out;
}

void ChartGraph::draw(QCPPainter* painter)
{
    if (!columns()) {
        syncContainer();   // a style changed since the last Redraw
        QCPGraph::draw(painter);
        return;
    }
    // An empty key range or no points leaves nothing to paint.
    if (!mKeyAxis || !mValueAxis || mKeyAxis->range().size() <= 0 || count_ == 0) return;
    const QVector<QPointF> lines = dataToLines(lineData());
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    drawLinePlot(painter, lines);
}

} // namespace platform
