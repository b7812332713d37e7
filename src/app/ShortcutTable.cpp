/*
 * Maps one key press and its modifiers to an ordered list of actions. The list is empty when
 * nothing applies, and the function reads no state of its own.
 */
#include "app/ShortcutTable.h"

namespace {

using Kind = ShortcutAction::Kind;

// Wraps a camera-control button as a BarButton action whose value is the enum's number.
ShortcutAction Button(ShortcutButton b) { return {Kind::BarButton, static_cast<int>(b)}; }

}  // namespace

std::vector<ShortcutAction> ShortcutActions(ShortcutKey key, bool shift, bool ctrl, int scrollView, bool keysOff) {
    std::vector<ShortcutAction> actions;
    if (keysOff) return actions;

    if (key >= ShortcutKey::F1 && key <= ShortcutKey::F9) {
        // F1 to F9 are consecutive in ShortcutKey, so n runs from 1 to 9.
        const int n = static_cast<int>(key) - static_cast<int>(ShortcutKey::F1) + 1;
        if (shift) {
            // Shift+F1 presses screen 0; Shift wins over Ctrl and works even with paging on.
            actions.push_back({Kind::ClickScreen, n - 1});
        } else if (scrollView != 1) {
            // Ctrl+F1 to Ctrl+F7 select cameras 10 to 16; Ctrl+F8 and Ctrl+F9 as F8 and F9.
            actions.push_back({Kind::SelectCamera, ctrl && n <= 7 ? n + 9 : n});
        }
        return actions;
    }
    // F10 and every other key fall to default and give nothing.
    switch (key) {
        case ShortcutKey::F11: actions.push_back({Kind::FullScreen}); break;
        case ShortcutKey::F12: actions.push_back({Kind::PreviousLayout}); break;
        case ShortcutKey::Up:
            if (shift) actions.push_back(Button(ShortcutButton::Up));
            // Shift+Ctrl+Up yields two actions, Up then ZoomIn.
            if (ctrl) actions.push_back(Button(ShortcutButton::ZoomIn));
            break;
        case ShortcutKey::Down:
            if (shift) actions.push_back(Button(ShortcutButton::Down));
            if (ctrl) actions.push_back(Button(ShortcutButton::ZoomOut));
            break;
        case ShortcutKey::Left:
            if (shift) actions.push_back(Button(ShortcutButton::Left));
            break;
        case ShortcutKey::Right:
            if (shift) actions.push_back(Button(ShortcutButton::Right));
            break;
        case ShortcutKey::Space:
            if (shift) actions.push_back(Button(ShortcutButton::Home));
            break;
        case ShortcutKey::P:
            if (ctrl) actions.push_back({Kind::CtrlP});
            break;
        default: break;
    }
    return actions;
}
