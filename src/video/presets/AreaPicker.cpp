/*
 * Keeps up to `kAreas` rectangles on a picture of the size set by `SetOwner`, edited by press,
 * move and release. `Press` claims the first unused slot and sets `m_drawing`; `Move` and
 * `Release` act only while it is set. `Release` then keeps the rectangle, frees the slot again, or
 * treats the gesture as a click. `m_lastSelected` is the area that selection falls back to when a
 * drag is dropped or a click hits nothing.
 */
#include "video/presets/AreaPicker.h"

#include <algorithm>
#include <cstdlib>

void AreaPicker::SetOwner(int width, int height) {
    // At least 1, so `Clamp`'s upper bound `m_width - 1` is never below its lower bound 0.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_current = 0;
}

void AreaPicker::SetArea(int i, int used, int x1, int y1, int x2, int y2) {
    if (!IsIndex(i)) return;
    m_areas[i] = {used, x1, y1, x2, y2};
}

void AreaPicker::ClearArea(int i) {
    if (IsIndex(i)) m_areas[i] = {};
}

void AreaPicker::SetCurrent(int i) {
    if (IsIndex(i)) m_current = i;
}

void AreaPicker::Clamp(int& x, int& y) const {
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
}

bool AreaPicker::Press(int x, int y) {
    Clamp(x, y);
    for (int i = 0; i < kAreas; ++i) {
        if (m_areas[i].used) continue;
        m_current = i;
        m_areas[i] = {1, x, y, x, y};
        m_drawing = true;
        return true;
    }
    return false;
}

bool AreaPicker::Move(int x, int y) {
    if (!m_drawing) return false;
    Clamp(x, y);
    m_areas[m_current].x2 = x;
    m_areas[m_current].y2 = y;
    return true;
}

AreaPicker::Outcome AreaPicker::Release(int x, int y) {
    if (!m_drawing) return {};
    m_drawing = false;
    Clamp(x, y);
    const int i = m_current;
    Area& a = m_areas[i];
    // Worked example with a press at (10,10). A release at (12,13) is within 5 on both axes, so it
    // is a click. A release at (13,40) is a drag, but 13 − 10 = 3 < 10, so it is too small. A
    // release at (30,30) registers the area.
    if (std::abs(x - a.x1) > kClickDistance || std::abs(y - a.y1) > kClickDistance) {
        if (x - a.x1 < kMinSize || y - a.y1 < kMinSize) {
            // Too small, or drawn to the left or upwards: the slot is free again.
            a.used = 0;
            m_current = m_lastSelected;
            return {Released::TooSmall, i};
        }
        a.x2 = x;
        a.y2 = y;
        m_lastSelected = i;
        return {Released::Registered, i};
    }
    // The slot `Press` claimed is freed before `HitTest`, so the click cannot hit its own
    // one-point rectangle.
    a.used = 0;
    const int hit = HitTest(x, y);
    if (hit >= 0) {
        m_current = hit;
        m_lastSelected = hit;
    } else {
        m_current = m_lastSelected;
    }
    return {Released::Click, m_current};
}

int AreaPicker::HitTest(int x, int y) const {
    for (int z = 0; z < kAreas; ++z) {
        const Area& a = m_areas[z];
        if (a.used && a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2) return z;
    }
    return -1;
}
