/*
 * Keeps a map scroll bar's position within its range as the page size changes and scroll actions
 * arrive.
 */
#include "cameras/MapScroll.h"

#include <algorithm>

int MapScroll::MaxPos() const { return std::max(min, max - page); }

void MapScroll::Clamp() {
    // Max is applied before min, so when the page exceeds the range (max 605, page 700) the
    // position becomes min, 0.
    pos = std::min(pos, max - page);
    pos = std::max(pos, min);
}

void MapScroll::SetPage(int newPage) {
    page = std::max(newPage, 0);
    Clamp();
}

void MapScroll::Apply(MapScrollAction action, int thumbPos) {
    switch (action) {
        case MapScrollAction::LineBack: pos -= kLine; break;
        case MapScrollAction::LineForward: pos += kLine; break;
        // Page steps move half a page; a page of 1 moves 0.
        case MapScrollAction::PageBack: pos -= page / 2; break;
        case MapScrollAction::PageForward: pos += page / 2; break;
        case MapScrollAction::Thumb: pos = thumbPos; break;
    }
    Clamp();
}
