/*
 * Maps a screen's free mark, connection error, image size, record mode and live state to a tile's
 * fill, text and lamp, checking them in that order of priority.
 */
#include "video/screens/TileLook.h"

Lamp StatusLamp(bool screenFree, int recordMode, int liveState) {
    if (screenFree) return Lamp::Grey;
    if (recordMode == 0) return Lamp::Blue;
    if (liveState == 1 || liveState == 2 || liveState == 3) return Lamp::Red;
    return Lamp::Green;
}

LiveTileLook LookOfLiveTile(const LiveTileInput& in) {
    if (in.free) return {TileFill::DarkGrey, TileText::None, Lamp::Grey};
    if (in.connectError) return {TileFill::DarkBlue, TileText::ConnectError, Lamp::Grey};
    // A 0 x 0 image means nothing has been received yet. A connect error outranks it, and a free
    // screen outranks both.
    if (in.imageWidth == 0 && in.imageHeight == 0) return {TileFill::Black, TileText::Connecting, Lamp::Grey};
    return {TileFill::Picture, TileText::None, StatusLamp(false, in.recordMode, in.liveState)};
}
