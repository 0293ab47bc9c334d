#include "review/DrawnCurves.h"

#include <algorithm>
#include <cstring>

DrawnCurves::Arrays DrawnCurves::get(const clsConnection& connection, qint32 testId, Kind kind, double parameter,
                                     const Make& make)
{
    made_ = false;
    // Taken before the points are looked at: whatever is committed from here on makes the arrays stale.
    const DbSnapshot now = DbSnapshot::of(connection);
    const auto current = [&](const Entry& e) { return e.testId == testId && e.state.sameAs(now); };
    for (const Entry& e : entries_)
        if (current(e) && e.kind == kind && e.parameter == parameter) return e.arrays;

    Arrays a{std::make_shared<Values>(), std::make_shared<Values>()};
    make(*a.x, *a.y);
    // The time is often the same for several kinds and tests (units that logged side by side): one array
    // serves them all.
    const std::size_t n = a.x->size();
    for (const Entry& e : entries_)
        if (n > 0 && e.arrays.x->size() == n && std::memcmp(e.arrays.x->data(), a.x->data(), n * sizeof(float)) == 0) {
            a.x = e.arrays.x;
            break;
        }
    made_ = true;
    // Kept only when nothing was written while they were made.
    const bool valid = now.valid && DbSnapshot::of(connection).sameAs(now);
    std::erase_if(entries_, [&](const Entry& e) {
        return e.testId == testId && (e.kind == kind || !e.state.sameAs(now));
    });
    entries_.push_back({testId, kind, parameter, valid ? now : DbSnapshot{}, a});
    return a;
}

void DrawnCurves::keepOnly(const std::vector<qint32>& ids)
{
    std::erase_if(entries_, [&](const Entry& e) { return std::find(ids.begin(), ids.end(), e.testId) == ids.end(); });
}

std::size_t DrawnCurves::bytes() const
{
    std::size_t b = 0;
    std::vector<const Values*> counted;   // an array shared by entries counts once
    for (const Entry& e : entries_)
        for (const Values* v : {e.arrays.x.get(), e.arrays.y.get()})
            if (std::find(counted.begin(), counted.end(), v) == counted.end()) {
                counted.push_back(v);
                b += v->capacity() * sizeof(float);
            }
    return b;
}
