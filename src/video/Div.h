#pragma once
// The JPEG module: camera frames decoded into a screen with their overlay data, frames
// decoded into 24-bit bitmap file images for motion detection and recording, bitmaps
// encoded into JPEG, and a playback screen's picture saved as JPEG.
//
// CDiv holds no state; any number of threads use it at once (the receive threads, the
// playback threads, the user-interface thread). Everything a screen shares goes through
// its ScreenState. Failures are written to the application log ("CDiv: ...", and
// "JpegLib: %s" with the library's own text) and abandon only the current picture.

#include "video/BitmapImage.h"
#include "video/ScreenState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The motion zones of a camera's preset record (defined flag and rectangle of each of
// the 8 zones, on a 320 x 240 picture), copied from the record by the caller.
struct PresetZones {
    static constexpr int kZones = 8;
    int defined[kZones] = {};
    int left[kZones] = {};
    int top[kZones] = {};
    int right[kZones] = {};
    int bottom[kZones] = {};
};

// The playback time of a frame, "%d/%d/%d %02d:%02d:%02d" in local time; empty for
// CDiv::kNoTime.
std::string PlaybackTimeText(std::uint32_t time);

class CDiv {
public:
    static constexpr std::uint32_t kNoTime = ScreenPicture::kNoTime;

    // Decodes one frame into the screen and asks for one repaint; draws nothing itself.
    // Nothing happens while the grid changes page (the frame is dropped) or while the
    // screen's picture area is narrower or lower than 10 pixels. The frame is decoded to
    // the smallest of 1/8, 1/4, 1/2 and full size that still covers the area, turned by
    // 180 degrees when flip is 1. Overlay data:
    // - zone fills when bit 0 of EVFLAG is set, preset is given and zone is not -1;
    // - live texts while the camera view is shown and bit 0 of EVFLAG is set: with zone
    //   -1 the measure ("%d%%") or "initialize..."; otherwise one text per defined zone;
    // - on playback screens, while the playback view is shown and DISPRECTIM is 1, the
    //   time "%d/%d/%d %02d:%02d:%02d" unless it is kNoTime.
    // zone is the caller's zone (-1 after a whole-frame comparison), measure the
    // detector's percentage, ready, moving and everReady the flags of its motion state.
    // While the screen's second target is open the frame also goes there (DrawJpegSub).
    // A frame that does not decode leaves the previous picture. true when shown.
    static bool DrawJpeg(const std::uint8_t* data, std::size_t length, ScreenState& screen, const PresetZones* preset,
                         int zone, int measure, int ready, int moving, int everReady, int flip, std::uint32_t time);

    // Decodes the frame again for the screen's second target, to cover its area, and
    // asks for a repaint. Nothing when the area is empty. true when shown.
    static bool DrawJpegSub(const std::uint8_t* data, std::size_t length, ScreenState& screen, int flip);

    // The frame at full size as a bitmap file image; none when it does not decode.
    static BitmapImage JpegToBmp(const std::uint8_t* data, std::size_t length);

    // Encodes a bitmap file image of size bytes with quality JPEGQUA (outside 0..100:
    // 100) into jpeg. 0 when encoded; 1 when the bitmap is not a whole 24-bit bottom-up
    // image ("CDiv: Bitmap Header Error") or the encoder failed.
    static int BmpToJpeg(const std::uint8_t* bitmap, std::size_t size, std::vector<std::uint8_t>& jpeg);

    // The screen's current picture at full size as a JPEG of quality 100, turned as shown,
    // with the playback time stamped at its top left while the playback view is shown,
    // DISPRECTIM is 1 and the frame has a time. 0 when encoded, 1 when there is no
    // picture or it cannot be encoded. The caller writes the bytes.
    static int SavePaneJpeg(const ScreenState& screen, std::vector<std::uint8_t>& jpeg);
};
