#pragma once
// What the stored-test charts draw of a test's points, as the chart takes them (single precision): the
// time in minutes and one value per point for each kind of curve (swell, length change, temperature,
// pressure). Made once from the points and handed to the chart again without being made anew while they
// provably are what would be made now: nothing written to the database since they were made (DbSnapshot),
// and the same sample length and unit system. A change of chart type thus costs what the chart needs to
// draw, not a pass over every point of every test.
//
//   DrawnCurves curves;
//   DrawnCurves::Arrays a = curves.get(connection, testId, DrawnCurves::Kind::Swell, length,
//                                      [&](auto& x, auto& y) { ... fill from the points ... });
//   chart.SetSubsetArrays(subset, a.x, a.y);
//   curves.keepOnly({ids still listed});
#include "records/DbSnapshot.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class clsConnection;

class DrawnCurves {
public:
    enum class Kind { Swell, Length, Temp, Press };
    using Values = std::vector<float>;
    struct Arrays {
        std::shared_ptr<Values> x, y;
    };
    // Fills x (minutes) and y (the kind's values) with the test's points in drawing order, as a read now
    // would give them.
    using Make = std::function<void(Values& x, Values& y)>;

    // The arrays of test testId for kind with parameter (the sample length for swell, the unit system for
    // the others): the kept ones while current, else made by make (called only then). The arrays are
    // never changed once handed out: a remake makes new ones.
    Arrays get(const clsConnection& connection, qint32 testId, Kind kind, double parameter, const Make& make);
    // Runs part(begin, end) over [0, n) in a few ranges side by side (helper threads for a long curve):
    // part must only compute from values that nothing changes meanwhile and write its own range.
    static void forRanges(std::size_t n, const std::function<void(std::size_t begin, std::size_t end)>& part);
    void keepOnly(const std::vector<qint32>& ids);
    void clear() { entries_.clear(); }
    std::size_t bytes() const;

private:
    struct Entry {
        qint32 testId;
        Kind kind;
        double parameter;
        DbSnapshot state;
        Arrays arrays;
    };
    std::vector<Entry> entries_;
};
