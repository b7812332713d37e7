/*
 * Checks the fill, text and lamp that LookOfLiveTile picks for a live tile from a table of inputs.
 * The first flag gives a dark grey free tile, and the second alone gives a dark blue connection
 * error. A zero image size gives a black tile that reads connecting. Any other input shows the
 * picture, with a lamp chosen by the last two numbers.
 */
#include "video/screens/TileLook.h"

#include <gtest/gtest.h>

TEST(TileLook, LiveTiles) {
    struct Case {
        const char* name;
        LiveTileInput in;
        LiveTileLook look;
    } cases[] = {
        {"free", {true, true, 640, 480, 1, 1}, {TileFill::DarkGrey, TileText::None, Lamp::Grey}},
        {"failed connection", {false, true, 640, 480, 1, 1}, {TileFill::DarkBlue, TileText::ConnectError, Lamp::Grey}},
        {"connecting", {false, false, 0, 0, 1, 1}, {TileFill::Black, TileText::Connecting, Lamp::Grey}},
        {"not recording", {false, false, 640, 480, 0, 3}, {TileFill::Picture, TileText::None, Lamp::Blue}},
        {"motion frames", {false, false, 640, 480, 2, 1}, {TileFill::Picture, TileText::None, Lamp::Red}},
        {"preset move", {false, false, 640, 480, 2, 2}, {TileFill::Picture, TileText::None, Lamp::Red}},
        {"frame recorded", {false, false, 640, 480, 1, 3}, {TileFill::Picture, TileText::None, Lamp::Red}},
        {"recording, idle", {false, false, 640, 480, 1, 0}, {TileFill::Picture, TileText::None, Lamp::Green}},
        {"unknown live state", {false, false, 640, 480, 1, 7}, {TileFill::Picture, TileText::None, Lamp::Green}},
    };
    // A 0 in the fifth field gives a blue lamp whatever the sixth holds. Otherwise a sixth of 1, 2
    // or 3 lights red here, and 0 or 7 lights green.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTileLook look = LookOfLiveTile(c.in);
        EXPECT_EQ(look.fill, c.look.fill);
        EXPECT_EQ(look.text, c.look.text);
        EXPECT_EQ(look.lamp, c.look.lamp);
    }
}
