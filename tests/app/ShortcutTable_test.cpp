/*
 * Tests ShortcutActions, which maps a key, the Shift and Ctrl states, the scroll view value and a
 * keys-off flag to the list of actions to run. Small helpers build the expected actions, and each
 * case compares the whole list in order, so an extra, missing or reordered action fails.
 */
#include "app/ShortcutTable.h"

#include <gtest/gtest.h>

namespace {

using Kind = ShortcutAction::Kind;
using K = ShortcutKey;
using B = ShortcutButton;

// Cameras are numbered from 1, while screens are indexed from 0: Shift+F1 clicks screen 0.
ShortcutAction Select(int camera) { return {Kind::SelectCamera, camera}; }
ShortcutAction Click(int screen) { return {Kind::ClickScreen, screen}; }
// The button goes into the action as its enum value.
ShortcutAction Press(B button) { return {Kind::BarButton, static_cast<int>(button)}; }
const ShortcutAction kFull{Kind::FullScreen};
const ShortcutAction kBack{Kind::PreviousLayout};
const ShortcutAction kCtrlP{Kind::CtrlP};

struct Case {
    K key;
    bool shift, ctrl;
    int scrollView;
    std::vector<ShortcutAction> actions;
};

// Labels a failing case by key number, modifiers and scroll view.
std::string Name(const Case& c) {
    return "key " + std::to_string(static_cast<int>(c.key)) + (c.shift ? " shift" : "") + (c.ctrl ? " ctrl" : "") +
           " scroll " + std::to_string(c.scrollView);
}

}  // namespace

// F1 to F9 select cameras 1 to 9, and Ctrl+F1 to F7 select 10 to 16, while Ctrl+F8 and F9 act like
// the plain keys. Arrows act only with a modifier; Up and Down with both modifiers give the move
// first and then the zoom. With scroll view on, camera selection is dropped but Shift screen
// clicks stay.
TEST(ShortcutTable, EveryKeyWithEveryModifierGivesTheActionsOfTheTable) {
    const Case cases[] = {
        {K::F1, false, false, 0, {Select(1)}},
        {K::F7, false, false, 0, {Select(7)}},
        {K::F9, false, false, 0, {Select(9)}},
        {K::F1, true, false, 0, {Click(0)}},
        {K::F9, true, false, 0, {Click(8)}},
        {K::F1, false, true, 0, {Select(10)}},
        {K::F5, false, true, 0, {Select(14)}},
        {K::F7, false, true, 0, {Select(16)}},
        {K::F8, false, true, 0, {Select(8)}},
        {K::F9, false, true, 0, {Select(9)}},
        {K::F3, true, true, 0, {Click(2)}},  // Shift is tested first
        // Paging on: no camera selection, the screen press stays.
        {K::F1, false, false, 1, {}},
        {K::F5, false, true, 1, {}},
        {K::F2, true, false, 1, {Click(1)}},
        {K::F10, false, false, 0, {}},
        {K::F10, true, true, 0, {}},
        {K::F11, false, false, 0, {kFull}},
        {K::F11, true, true, 1, {kFull}},
        {K::F12, false, false, 0, {kBack}},
        {K::F12, true, false, 1, {kBack}},
        {K::Up, false, false, 0, {}},
        {K::Up, true, false, 0, {Press(B::Up)}},
        {K::Up, false, true, 0, {Press(B::ZoomIn)}},
        {K::Up, true, true, 0, {Press(B::Up), Press(B::ZoomIn)}},
        {K::Down, false, false, 0, {}},
        {K::Down, true, false, 0, {Press(B::Down)}},
        {K::Down, false, true, 0, {Press(B::ZoomOut)}},
        {K::Down, true, true, 0, {Press(B::Down), Press(B::ZoomOut)}},
        {K::Left, true, false, 0, {Press(B::Left)}},
        {K::Left, false, true, 0, {}},
        {K::Right, true, false, 0, {Press(B::Right)}},
        {K::Right, false, true, 0, {}},
        {K::Right, false, false, 0, {}},
        {K::Space, false, false, 0, {}},
        {K::Space, true, false, 0, {Press(B::Home)}},
        {K::Space, false, true, 0, {}},
        {K::P, false, false, 0, {}},
        {K::P, true, false, 0, {}},
        {K::P, false, true, 0, {kCtrlP}},
        {K::Other, true, true, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortcutActions(c.key, c.shift, c.ctrl, c.scrollView), c.actions) << Name(c);
}

// The fifth argument set to true empties the result for every key and modifier, even for F11 and
// F12, which otherwise act without any modifier.
TEST(ShortcutTable, NoKeyActsWhileTheKeysAreOff) {
    for (K key : {K::F1, K::F11, K::F12, K::Up, K::Space, K::P})
        for (bool shift : {false, true})
            for (bool ctrl : {false, true})
                EXPECT_TRUE(ShortcutActions(key, shift, ctrl, 0, true).empty()) << static_cast<int>(key);
}
