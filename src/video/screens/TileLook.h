#pragma once
// What a screen tile shows, decided from its screen record and connection slot: the fill
// of the picture area, the text on it and the status lamp.

enum class Lamp { Grey, Blue, Green, Red };

// Lamp of a live screen: grey while free, blue when its camera does not record, red while
// a frame is being recorded (motion recording, preset move or a frame just written),
// green otherwise.
Lamp StatusLamp(bool screenFree, int recordMode, int liveState);

enum class TileFill {
    DarkGrey,  // free screen
    DarkBlue,  // failed connection; idle playback screen
    Black,     // connecting, nothing received yet
    Picture,   // the last picture, stretched over the area
};

enum class TileText { None, ConnectError, Connecting };

struct LiveTileLook {
    TileFill fill = TileFill::DarkGrey;
    TileText text = TileText::None;
    Lamp lamp = Lamp::Grey;
};

struct LiveTileInput {
    bool free = true;           // free mark 255
    bool connectError = false;  // connect-error flag of the screen's slot
    int imageWidth = 0, imageHeight = 0;
    int recordMode = 0;         // of the screen's slot
    int liveState = 0;          // of the screen
};

LiveTileLook LookOfLiveTile(const LiveTileInput& in);
