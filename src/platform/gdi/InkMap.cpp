// SPDX-License-Identifier: GPL-3.0-or-later
// The ink map's bookkeeping of a column: its bounds, and while it is solid its runs.
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstdint>

namespace gdi {

void InkMap::Reset(int width, int height, QRgb ground) {
    this->ground = ground;
    this->height = height;
    // The same size again reuses the storage: a panel's colour changes while recording.
    columns.assign(std::size_t(std::max(width, 0)), Extent{height, 0});
}

void InkMap::Mark(int left, int top, int right, int bottom) {
    for (int x = left; x < right; ++x) {
        Extent& e = columns[std::size_t(x)];
        e.top = std::min(e.top, top);
        e.bottom = std::max(e.bottom, bottom);
        e.solid = false;
    }
}

void InkMap::Extent::Erase(std::int32_t from, std::int32_t to) {
    if (from >= to || to <= top || from >= bottom)
        return;
    if (from <= top && to >= bottom) {
        *this = Extent{INT32_MAX, INT32_MIN};
        return;
    }
    if (!solid) {
        // Only the ends can be given back; a gap inside leaves the bounds as they are.
        if (from <= top)
            top = to;
        else if (to >= bottom)
            bottom = from;
        return;
    }
    // Each run loses the rows erased; one cut through the middle becomes two.
    Run kept[2 * MostRuns];
    int n = 0;
    for (int i = 0; i < runs; ++i) {
        const Run& r = run[i];
        if (r.bottom <= from || r.top >= to) {
            kept[n++] = r;
            continue;
        }
        if (r.top < from)
            kept[n++] = Run{r.top, from, r.colour};
        if (r.bottom > to)
            kept[n++] = Run{to, r.bottom, r.colour};
    }
    if (n > MostRuns) {
        solid = false;
        return;
    }
    runs = n;
    std::copy(kept, kept + n, run);
    top = INT32_MAX;
    bottom = INT32_MIN;
    for (int i = 0; i < n; ++i) {
        top = std::min(top, kept[i].top);
        bottom = std::max(bottom, kept[i].bottom);
    }
}

} // namespace gdi
