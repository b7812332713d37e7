#pragma once
// The motion areas drawn with the mouse on a camera's home-position snapshot: up to 8
// rectangles. A press starts one in the first free slot, a release far enough to the
// right of and below the press registers it, a release near the press is a click that
// selects the area under it. Points are clamped to the picture.

class AreaPicker {
public:
    static constexpr int kAreas = 8;
    static constexpr int kClickDistance = 5;  // a release at most this far from the press is a click
    static constexpr int kMinSize = 10;       // a registered area is at least this wide and high

    struct Area {
        int used = 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // press point, then release point
    };

    enum class Released {
        None,        // no area was being drawn
        Registered,  // area is the new area
        TooSmall,    // the started area is dropped again
        Click,       // area is the area now selected (the last selected when none is hit)
    };
    struct Outcome {
        Released kind = Released::None;
        int area = -1;
    };

    // The picture's size; the current area becomes 0.
    void SetOwner(int width, int height);
    void SetArea(int i, int used, int x1, int y1, int x2, int y2);
    void ClearArea(int i);

    // false (nothing started) when all 8 slots are used.
    bool Press(int x, int y);
    // true while an area is being drawn (its rectangle follows the point).
    bool Move(int x, int y);
    Outcome Release(int x, int y);

    // The lowest used area whose rectangle holds the point, edges included; -1.
    int HitTest(int x, int y) const;

    int Current() const { return m_current; }
    void SetCurrent(int i);
    int LastSelected() const { return m_lastSelected; }
    bool Drawing() const { return m_drawing; }
    const Area& At(int i) const { return m_areas[i]; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    static bool IsIndex(int i) { return i >= 0 && i < kAreas; }
    void Clamp(int& x, int& y) const;

    Area m_areas[kAreas];
    int m_width = 320;
    int m_height = 240;
    int m_current = 0;
    int m_lastSelected = 0;
    bool m_drawing = false;
};
