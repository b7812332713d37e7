#pragma once
// The JPEG module: camera frames decoded into a screen with their overlay data, frames
// decoded into 24-bit bitmap file images for motion detection and recording, bitmaps
// encoded into JPEG, and a playback screen's picture saved as JPEG.
//
// CDiv holds no state; any number of threads use it at once (the receive threads, the
// playback threads, the user-interface thread). Everything a screen shares goes through
// its ScreenState. Failures are written to the application log ("CDiv: ...", and
// "JpegLib: %s" with the library's own text) and abandon only the current picture.

#include "platform/Clock.h"
#include "video/motion/ChangedPixels.h"
#include "video/motion/RingFrame.h"
#include "video/picture/BitmapImage.h"
#include "video/recording/RecordFile.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/ScreenState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CAMSLOT;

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

// What a full-size decode can make on the way from each row while it is fresh: the
// counts against the reference held in against (nothing is counted when it is none
// or of another size), and the frame as BmpToJpeg encodes the bitmap at JPEGQUA quality
// (recorded; empty when the decode or the encode failed).
struct DecodeExtras {
    ChangedPixels::Against* against = nullptr;
    std::vector<std::uint8_t>* recorded = nullptr;
    int quality = 0;
};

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

    // The same for a frame already decoded at full size (decoded and picture from
    // JpegToBmpWithPicture of the same bytes): the picture made with the decode is shown
    // when it still suits the area, else one reduced from decoded (by the factor a scaled
    // decode would use); nothing is decoded again. false when decoded is none.
    static bool DrawDecoded(const std::uint8_t* data, std::size_t length, const BitmapImage& decoded,
                            std::shared_ptr<ScreenPicture> picture, ScreenState& screen, const PresetZones* preset,
                            int zone, int measure, int ready, int moving, int everReady, int flip, std::uint32_t time);

    // Decodes the frame again for the screen's second target, to cover its area, and
    // asks for a repaint. Nothing when the area is empty. true when shown.
    static bool DrawJpegSub(const std::uint8_t* data, std::size_t length, ScreenState& screen, int flip);

    // The frame at full size as a bitmap file image; none when it does not decode.
    static BitmapImage JpegToBmp(const std::uint8_t* data, std::size_t length, DecodeExtras extras = {});
    // The same, making on the way the screen's picture for DrawDecoded (for its picture
    // area, turned when flip is 1); picture stays nullptr when the area is below 10
    // pixels either way or the frame does not decode.
    static BitmapImage JpegToBmpWithPicture(const std::uint8_t* data, std::size_t length, const ScreenState& screen,
                                            int flip, std::shared_ptr<ScreenPicture>& picture,
                                            DecodeExtras extras = {});

    // Encodes a bitmap file image of size bytes with quality JPEGQUA (outside 0..100:
    // 100) into jpeg. 0 when encoded; 1 when the bitmap is not a whole 24-bit bottom-up
    // image ("CDiv: Bitmap Header Error") or the encoder failed.
    static int BmpToJpeg(const std::uint8_t* bitmap, std::size_t size, std::vector<std::uint8_t>& jpeg);

    // The screen's current picture at full size as a JPEG of quality 100, turned as shown,
    // with the playback time stamped at its top left while the playback view is shown,
    // DISPRECTIM is 1 and the frame has a time. 0 when encoded, 1 when there is no
    // picture or it cannot be encoded. The caller writes the bytes.
    static int SavePaneJpeg(const ScreenState& screen, std::vector<std::uint8_t>& jpeg);

    // Recording writer of network cameras. Files are <directory>/<name>_YYYYMMDD_HH.mjp
    // in the home and the mirror directory (an empty one is none), each frame appended
    // under the file's lock (RecordFile). After every attempt that got past the
    // directory test the slot's recording error follows the result: the first failure
    // raises event 4, the first success after failures event 3. Open failures are
    // logged once per directory kind until an open of that kind succeeds. A camera name
    // that would leave its folder is never opened and counts as an open failure.

    // Appends one frame of a camera (network or analog) to its file of the hour of when
    // in directory and follows the camera's error marks there (SaveErrorMarks: the first
    // failure's line names the camera, the folder and the reason). A name that would
    // leave its folder is never opened and counts as an open failure.
    static RecordFile::Result AppendCameraFrame(const std::string& directory, const std::string& cameraName,
                                                const LocalTime& when, const RecordFile::HeaderBuilder& header,
                                                const std::uint8_t* data, std::size_t length,
                                                const SaveErrorMarks::Lines& lines);

    // The header of a frame written now: the file header for a new file, else the frame
    // header; time words from the local time now, option word the flip. Its length.
    static std::size_t MakeRecordHeader(bool newFile, std::uint8_t* out, std::string_view cameraName, int flip);
    // The same for a ring frame: stamps and time words from the time it was decoded.
    static std::size_t MakeRecordHeaderEx(bool newFile, std::uint8_t* out, std::string_view cameraName,
                                          const RingFrame& frame, int flip);

    // Appends one received frame, unchanged. 0 written (at least one file opened),
    // 1 nothing written (no directory: "CDiv: jpeg save directory not found (home and
    // mirror)", or no file opened), 2 outside the slot's schedule (nothing touched).
    static int SaveJpeg(const std::string& home, const std::string& mirror, const std::string& cameraName,
                        const std::uint8_t* data, std::size_t length, int flip, CAMSLOT& slot);

    // Encodes and appends the frames of a motion ring, oldest first and the entry at
    // ringIndex last: entries ringIndex + 1 ... ringIndex modulo n + 1 when n > 0, only
    // the entry at ringIndex when n is 0 (entries 0 and 1 are then freed). Every frame
    // goes into the file of the hour it was decoded in, and every entry written is freed.
    // An entry without its bitmap is decoded from its JPEG bytes first. A frame that
    // cannot be encoded counts as a failed write. 0 done, 1 no directory, 2 outside the
    // slot's schedule. *recorded, when given, gets the number of frames that reached a
    // file in at least one of the two directories.
    static int SaveJpegEx(const std::string& home, const std::string& mirror, const std::string& cameraName,
                          int ringIndex, int n, FrameRing& ring, int flip, CAMSLOT& slot, int* recorded = nullptr);
};
