#pragma once
// The core half of one screen (tile) of the camera grid or of the playback view: the
// latest decoded picture with what is drawn over it, the screen's marks, and a coalesced
// "repaint wanted" notification. Workers decode into a screen through CDiv::DrawJpeg and
// never paint; the tile widget paints from it on the user-interface thread.
//
// Threads:
// - Picture(), SecondPicture(), ImageSize() and the areas may be read from any thread.
//   A picture, once shown, is never changed: holding the shared_ptr keeps its pixels
//   valid while a newer frame replaces it, so the painter holds no lock while it paints.
// - Show(), ShowSecond(), Clear() and SetImageSize() may be called from any thread.
// - The tile sets the areas on every resize, and the viewer opens and closes the second
//   target, on the user-interface thread.
// - The marks are atomics, written by the threads that own the screen at the time.
//
// Painting: wrap the picture without a copy, keeping the shared_ptr for as long as the
// QImage lives:
//     QImage image(picture->Bits(), picture->width, picture->height, picture->stride,
//                  QImage::Format_RGB32);
// stretched over the whole picture area. Zone fills are in picture coordinates
// (imageWidth x imageHeight); the texts use the rectangles given by FrameTextRect and
// ZoneTextRect for the area's current size.

#include "video/picture/PixelPool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// What is drawn over a picture. Texts are drawn white with a transparent background,
// except timeText.
struct ScreenOverlay {
    static constexpr std::uint32_t kZoneRed = 0xFF0000;    // the zone that caused a move
    static constexpr std::uint32_t kZoneBlue = 0x0099FF;   // the other zones

    // A motion zone, ANDed into the picture with its colour (0xRRGGBB), the mask-pen
    // mix. Already scaled to the picture, turned with it when it is flipped, and clipped.
    struct ZoneFill {
        ScreenRect rect;
        std::uint32_t rgb = 0;
        bool operator==(const ZoneFill&) const = default;
    };
    // A zone's text; zone is the zone's rectangle on a 320 x 240 picture.
    struct ZoneText {
        ScreenRect zone;
        std::string text;
        bool operator==(const ZoneText&) const = default;
    };

    std::vector<ZoneFill> zoneFills;
    std::string frameText;  // whole-frame measure or state, in FrameTextRect; empty = none
    std::vector<ZoneText> zoneTexts;
    std::string timeText;   // playback time, white on opaque black at the area's top left
};

struct ScreenPicture {
    static constexpr std::uint32_t kNoTime = 0xFFFFFFFFu;

    int width = 0;   // pixels held: the frame, or less when it was decoded scaled down
    int height = 0;
    int stride = 0;  // bytes per row
    // BGRX rows top-down (QImage::Format_RGB32), as shown: already turned when flip is 1.
    PixelPool::Buffer pixels;
    int imageWidth = 0;  // the frame's own size
    int imageHeight = 0;
    int flip = 0;
    std::uint32_t time = kNoTime;    // seconds since 1970 of a played frame
    std::vector<std::uint8_t> jpeg;  // the frame as received, for saving it at full size
    ScreenOverlay overlay;

    const unsigned char* Bits() const { return reinterpret_cast<const unsigned char*>(pixels.get()); }
    std::uint32_t Pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * (stride / 4) + x]; }
};

// Text boxes of the overlay for a picture area of clientWidth x clientHeight.
ScreenRect FrameTextRect(int clientWidth, int clientHeight);
// Box of a zone's text: the zone scaled from 320 x 240 to the area (not scaled when the
// picture and the area are both exactly 320 wide), from 4 pixels in at its top left, 96
// by 16 pixels.
ScreenRect ZoneTextRect(const ScreenRect& zone, int clientWidth, int clientHeight, int imageWidth);

class ScreenState {
public:
    enum class Kind { Live, Playback };
    static constexpr int kFree = 255;   // free mark of a free screen
    static constexpr int kInUse = 0;    // free mark of a screen a camera uses
    static constexpr int kPlayIdle = 255;

    ScreenState(Kind kind, int index);
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    Kind GetKind() const { return m_kind; }
    int Index() const { return m_index; }

    std::atomic<int> freeMark{kFree};
    std::atomic<int> slotIndex{0};      // connection slot feeding this screen
    std::atomic<int> liveState{0};      // 0 idle, 1 motion recording, 2 moving to a preset, 3 frame recorded
    std::atomic<int> playState{kPlayIdle};

    // Playback screens (the protocol is in video/playback/PlayControl.h): the size of the file
    // played, the offset of the next frame to read, which the player writes, and the
    // offset the bar asks it to seek to.
    std::atomic<std::int64_t> fileSize{0};
    std::atomic<std::int64_t> bytePosition{0};
    std::atomic<std::int64_t> seekPosition{0};
    // The file played (CP932). Set by the bar while no player runs on the screen.
    void SetFilePath(std::string path);
    std::string FilePath() const;

    // The tile's picture area (its client size); pictures are decoded to cover it.
    void SetPictureArea(int width, int height);
    ScreenSize PictureArea() const;

    // The last picture; nullptr before the first and after Clear().
    std::shared_ptr<const ScreenPicture> Picture() const;
    // Size of the last picture, 0 x 0 when there is none yet.
    ScreenSize ImageSize() const;
    // For pictures that something else shows (a capture device's own video window).
    void SetImageSize(int width, int height);
    // Replaces the picture, takes over its size and asks for a repaint.
    void Show(std::shared_ptr<const ScreenPicture> picture);
    // No picture (0 x 0) and a repaint, as when the camera goes.
    void Clear();

    // The second target, the enlarged viewer: open while it shows this screen; frames are
    // then also decoded to cover its area.
    void OpenSecondTarget(int width, int height);
    void SetSecondArea(int width, int height);
    void CloseSecondTarget();
    bool SecondTargetOpen() const { return m_secondOpen.load(std::memory_order_acquire); }
    ScreenSize SecondArea() const;
    std::shared_ptr<const ScreenPicture> SecondPicture() const;
    void ShowSecond(std::shared_ptr<const ScreenPicture> picture);

    // Repaint notification. The handler runs on the thread that asked, once until the
    // user-interface thread takes the repaint: it should only post a call to that thread.
    // Setting a handler (nullptr unsubscribes) waits for a running call to end, so after
    // it returns the old handler is never called again.
    using RepaintHandler = std::function<void(ScreenState&)>;
    void SetRepaintHandler(RepaintHandler handler);
    void RequestRepaint();
    // Called by the user-interface thread before it reads the picture for painting:
    // true when a repaint was pending. A frame shown after this asks again.
    bool TakeRepaint();

    // The state of creation: free, idle, no picture, no areas, viewer closed, no file.
    // Only while nothing draws into the screen.
    void Reset();

private:
    static std::uint64_t Pack(int width, int height);
    static ScreenSize Unpack(std::uint64_t packed);
    void DropPictures();

    const Kind m_kind;
    const int m_index;
    std::atomic<std::uint64_t> m_area{0};
    std::atomic<std::uint64_t> m_secondArea{0};
    std::atomic<bool> m_secondOpen{false};

    mutable std::mutex m_mutex;  // guards the pictures and the image size
    std::shared_ptr<const ScreenPicture> m_picture;
    std::shared_ptr<const ScreenPicture> m_secondPicture;
    ScreenSize m_imageSize;

    mutable std::mutex m_pathMutex;
    std::string m_filePath;

    std::atomic<bool> m_repaintPending{false};
    std::mutex m_handlerMutex;  // held while the handler runs
    RepaintHandler m_handler;
};

constexpr int kLiveScreenCount = 64;
constexpr int kPlayScreenCount = 16;

// Index = screen number - 1.
extern std::array<ScreenState, kLiveScreenCount> g_ViewSlot;
extern std::array<ScreenState, kPlayScreenCount> g_PlayViewSlot;
