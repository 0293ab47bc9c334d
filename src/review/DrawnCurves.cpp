#include "review/DrawnCurves.h"

#include <algorithm>
#include <cstring>
#include <thread>

DrawnCurves::Arrays DrawnCurves::get(const clsConnection& connection, qint32 testId, Kind kind, double parameter,
                                     const Make& make)
{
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
    std::vector<const Values*> compared;   // an array shared by several entries is compared once
    for (const Entry& e : entries_) {
        const Values* x = e.arrays.x.get();
        if (n == 0 || x->size() != n || std::find(compared.begin(), compared.end(), x) != compared.end()) continue;
        compared.push_back(x);
        if (std::memcmp(x->data(), a.x->data(), n * sizeof(float)) == 0) {
            a.x = e.arrays.x;
            break;
        }
    }
    // Kept only when nothing was written while they were made.
    const bool valid = now.valid && DbSnapshot::of(connection).sameAs(now);
    std::erase_if(entries_, [&](const Entry& e) {
        return e.testId == testId && (e.kind == kind || !e.state.sameAs(now));
    });
    entries_.push_back({testId, kind, parameter, valid ? now : DbSnapshot{}, a});
    return a;
}

void DrawnCurves::forRanges(std::size_t n, const std::function<void(std::size_t, std::size_t)>& part)
{
    constexpr std::size_t Long = std::size_t(1) << 16;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t ranges = n < Long ? 1 : std::min<std::size_t>({8, cores, n / (Long / 2)});
    if (ranges <= 1) {
        part(0, n);
        return;
    }
    std::vector<std::thread> helpers;
    const std::size_t step = (n + ranges - 1) / ranges;
    for (std::size_t r = 1; r < ranges; ++r)
        helpers.emplace_back([&part, r, step, n] { part(std::min(n, r * step), std::min(n, (r + 1) * step)); });
    part(0, std::min(n, step));
    for (std::thread& t : helpers) t.join();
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
