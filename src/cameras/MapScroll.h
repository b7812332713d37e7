#pragma once
// One scroll bar of the map view. The ranges are fixed (0..720 across, 0..605 down)
// whatever the picture's size; the page is the client width or height, and a
// position stays within min..(max - page), falling back to min when that is empty.

enum class MapScrollAction { LineBack, LineForward, PageBack, PageForward, Thumb };

struct MapScroll {
    static constexpr int kHorizontalMax = 720;
    static constexpr int kVerticalMax = 605;
    static constexpr int kLine = 16;

    int min = 0;
    int max = 0;
    int page = 1;
    int pos = 0;

    static MapScroll Horizontal() { return {0, kHorizontalMax, 1, 0}; }
    static MapScroll Vertical() { return {0, kVerticalMax, 1, 0}; }

    // The highest position the page allows (never below min).
    int MaxPos() const;
    void Clamp();
    // A new page (client width or height), then the position clamped.
    void SetPage(int newPage);
    // Line -16/+16, page -page/2/+page/2, or the thumb's position; then clamped.
    void Apply(MapScrollAction action, int thumbPos = 0);
};
