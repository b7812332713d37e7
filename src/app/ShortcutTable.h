#pragma once
// The station's keyboard shortcuts: what one key-down (with or without Alt) sets off,
// from the key, Shift and Ctrl and the paging setting. The application's key filter
// carries the actions out in the order given.

#include <vector>

// The keys that have shortcuts; every other key is Other.
enum class ShortcutKey { Other, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Up, Down, Left, Right, Space, P };

// The network camera bar's camera-control buttons.
enum class ShortcutButton { Up, Down, Left, Right, ZoomIn, ZoomOut, Home };

struct ShortcutAction {
    enum class Kind {
        SelectCamera,    // value: the camera shown alone on one screen, 1..16
        ClickScreen,     // value: the live screen, 0-based, pressed as by the mouse
        FullScreen,      // full screen on or off
        PreviousLayout,  // camera 1 selected, then back to the layout before
        CtrlP,           // the main frame's Ctrl+P command
        BarButton,       // value: a ShortcutButton
    };
    Kind kind;
    int value = 0;
    bool operator==(const ShortcutAction&) const = default;
};

// Nothing while keysOff is set. With paging on (scrollView 1) the camera selection of
// F1 to F9 does nothing. Shift is tested before Ctrl for F1 to F9; for Up and Down both
// are tested, Shift first.
std::vector<ShortcutAction> ShortcutActions(ShortcutKey key, bool shift, bool ctrl, int scrollView, bool keysOff = false);
