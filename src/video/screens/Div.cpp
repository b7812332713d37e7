/*
 * Decodes camera JPEG frames into screen pictures with overlay data, decodes them into bottom-up
 * 24-bit bitmap images, encodes bitmaps and shown pictures back into JPEG, and appends frames to
 * hourly recording files. Decoding goes through JpegCodec with one of two sinks. PictureSink fills
 * a ScreenPicture. BitmapSink fills a BitmapImage and can pass each fresh row to a PictureReducer,
 * a changed-pixel counter and a row encoder. FrameSource chooses between a picture made during an
 * earlier decode, a reduction of a full decode, or a fresh decode; ShowFrame then adds overlays
 * and hands the picture to the ScreenState. The save paths check the slot's schedule, write to the
 * home and mirror directories, and update the slot's recording error so that only changes of state
 * raise events.
 */
#include "video/screens/Div.h"

#include "app/ThreadLog.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "cameras/CameraName.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "video/motion/MotionRing.h"
#include "video/picture/JpegCodec.h"
#include "video/picture/PixelPool.h"
#include "video/picture/StampText.h"
#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/PictureReducer.h"
#include "video/slots/CameraEvents.h"
#include "video/slots/CamSlot.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>

namespace {

constexpr int kMinArea = 10;  // smallest picture area drawn into, both ways
// Fixed quality for SavePaneJpeg, which does not use JPEGQUA.
constexpr int kSaveQuality = 100;
// Compared with g_nCurrentView to tell which view is shown.
constexpr int kCameraView = 0;
constexpr int kPlaybackView = 1;

// Folded per camera on a camera's threads (their log route), else straight.
void LogLine(const char* text) { ThreadLog::Write(text); }

// Lets the decoder write 4-byte BGRX pixels straight into a pooled buffer owned by the picture.
class PictureSink final : public JpegCodec::DecodeSink {
public:
    explicit PictureSink(ScreenPicture& picture) : m_picture(picture) {}

    // width and height are the decoded, possibly reduced, size, while imageWidth and imageHeight
    // keep the source size that FrameSource::Picture and ZoneToPicture rely on. bad_alloc is
    // caught because the method is noexcept, so a failed allocation returns nullptr instead of
    // leaving the function.
    std::uint8_t* Allocate(const JpegCodec::DecodeInfo& info, std::size_t& stride) noexcept override {
        try {
            m_picture.pixels = PixelPool::Acquire(static_cast<std::size_t>(info.width) * info.height);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_picture.width = info.width;
        m_picture.height = info.height;
        // Four bytes per BGRX pixel: a 320-wide picture has a stride of 1280 bytes.
        m_picture.stride = info.width * 4;
        m_picture.imageWidth = info.imageWidth;
        m_picture.imageHeight = info.imageHeight;
        stride = static_cast<std::size_t>(m_picture.stride);
        return reinterpret_cast<std::uint8_t*>(m_picture.pixels.get());
    }

private:
    ScreenPicture& m_picture;
};

// Rows into a bitmap file image; with a reducer, each row also goes into a screen
// picture while it is fresh, and into what the extras ask for.
class BitmapSink final : public JpegCodec::DecodeSink {
public:
    // Clears against's current and counts and empties recorded before any row arrives, so nothing
    // from an earlier frame survives into this one; current is set again only by Finish.
    explicit BitmapSink(BitmapImage& image, PictureReducer* reducer = nullptr, ScreenSize cover = {}, int flip = 0,
                        DecodeExtras extras = {})
        : m_image(image), m_reducer(reducer), m_cover(cover), m_flip(flip), m_extras(extras) {
        if (m_extras.against) {
            m_extras.against->current = nullptr;
            m_extras.against->counts = {};
        }
        if (m_extras.recorded) m_extras.recorded->clear();
    }

    std::uint8_t* Allocate(const JpegCodec::DecodeInfo& info, std::size_t& stride) noexcept override {
        m_image = BitmapImage::CreateForOverwrite(info.width, info.height);
        if (!m_image) return nullptr;
        // A reducer that cannot start is dropped, so the bitmap decode still goes on without a
        // screen picture.
        if (m_reducer && !m_reducer->Start(info.width, info.height, m_cover, m_flip)) m_reducer = nullptr;
        stride = m_image.RowStride();
        m_first = m_image.Row(0);
        const BitmapImage* reference = m_extras.against ? &m_extras.against->reference : nullptr;
        // Counting is enabled only for a reference of the same width and height, because rows are
        // matched by their byte offset from the first row.
        if (reference && reference->Width() == info.width && reference->Height() == info.height) {
            m_referenceFirst = reference->Row(0);
            m_countRow = ChangedPixels::Best(m_extras.against->black);
            m_width = info.width;
        }
        // The row encoder runs only when recorded is given; m_encoding stays false if Start fails.
        if (m_extras.recorded)
            m_encoding = m_encoder.Start(info.width, info.height, JpegCodec::PixelFormat::Bgr24,
                                         m_extras.quality, *m_extras.recorded);
        return m_first;
    }
    // Every row goes to the reducer, the counter and the encoder while it is still fresh.
    void RowDecoded(const std::uint8_t* row) noexcept override {
        if (m_reducer) m_reducer->AddRow(row);
        if (m_referenceFirst) {
            // The reference row lies at the same offset from its first row as this row does from
            // m_first, which holds because both images have the same width and height.
            CountRow(row, m_referenceFirst + (row - m_first));
            ++m_rowsCounted;
        }
        // Once an AddRow fails, encoding stops for the rest of the frame.
        if (m_encoding) m_encoding = m_encoder.AddRow(row);
    }
    // After a whole decode: the counts stand for the frame when every row was counted.
    void Finish() {
        // std::as_const selects the const overload of Data.
        if (m_referenceFirst && m_rowsCounted == m_image.Height()) m_extras.against->current = std::as_const(m_image).Data();
        if (m_encoding) m_encoder.Finish();
    }

private:
    // The reference's next row (the one above in memory order: rows come top row first
    // into a bottom-up bitmap) is asked from the memory piece by piece while this one is
    // counted, so that it is at hand when the decoder has made the next row.
    void CountRow(const std::uint8_t* row, const std::uint8_t* reference) noexcept {
        constexpr int kPiece = 128;  // pixels
        // The row at m_referenceFirst is the bottom image row. It is decoded last, so no row
        // follows it to prefetch.
        const bool hasNext = reference > m_referenceFirst;
        const std::uint8_t* next = reference - m_image.RowStride();
        for (int x = 0; x < m_width; x += kPiece) {
            const std::size_t from = static_cast<std::size_t>(x) * 3;
            // With a width of 300 the pieces are 128, 128 and 44 pixels, starting at bytes 0, 384
            // and 768 (3 bytes per pixel).
            const int pixels = std::min(kPiece, m_width - x);
            if (hasNext)
                for (std::size_t b = from; b < from + static_cast<std::size_t>(pixels) * 3; b += 64) __builtin_prefetch(next + b);
            m_countRow(row + from, reference + from, pixels, m_extras.against->counts);
        }
    }

    BitmapImage& m_image;
    PictureReducer* m_reducer;
    ScreenSize m_cover;
    int m_flip;
    // The pointers held in extras belong to the caller and must outlive the decode.
    DecodeExtras m_extras;
    std::uint8_t* m_first = nullptr;
    const std::uint8_t* m_referenceFirst = nullptr;
    // Picked by ChangedPixels::Best from the black setting; it is used only while m_referenceFirst
    // is set.
    ChangedPixels::RowCounter m_countRow = nullptr;
    int m_width = 0;
    int m_rowsCounted = 0;
    JpegCodec::RowEncoder m_encoder;
    // Becomes false once Start or any AddRow fails.
    bool m_encoding = false;
};

// image must be the same object the sink writes into. Finish runs only after a successful decode,
// so a failed decode marks no counts as current and returns an empty image.
BitmapImage DecodeBitmap(const std::uint8_t* data, std::size_t length, BitmapSink& sink, BitmapImage& image) {
    JpegCodec::DecodeOptions options;
    options.format = JpegCodec::PixelFormat::Bgr24;
    // The rows come top row first but are stored bottom-up, as a bitmap file expects.
    options.bottomUp = true;
    if (!JpegCodec::Decode(data, length, options, sink)) return {};
    sink.Finish();
    return std::move(image);
}

// BGRX, top-down, turned when flip is 1, covering the area (full size for 0 x 0).
std::shared_ptr<ScreenPicture> DecodePicture(const std::uint8_t* data, std::size_t length, ScreenSize cover, int flip) {
    // bottomUp is left unset here, so the picture's rows are top-down.
    auto picture = std::make_shared<ScreenPicture>();
    PictureSink sink(*picture);
    JpegCodec::DecodeOptions options;
    options.format = JpegCodec::PixelFormat::Bgrx32;
    options.coverWidth = cover.width;
    options.coverHeight = cover.height;
    options.rotate180 = flip == 1;
    if (!JpegCodec::Decode(data, length, options, sink)) return nullptr;
    // flip is stored as exactly 0 or 1, so FrameSource can compare it with a request normalized
    // the same way.
    picture->flip = flip == 1 ? 1 : 0;
    return picture;
}

// Limits v to 0..high: ClampTo(-5, 640) is 0, and ClampTo(700, 640) is 640.
int ClampTo(long long v, int high) { return static_cast<int>(std::clamp<long long>(v, 0, high)); }

// Zone z scaled from 320 x 240 to a picture of width x height (one exactly 320 wide is
// not scaled), turned with the picture when flipped, clipped to it.
ScreenRect ZoneToPicture(const PresetZones& preset, int z, int width, int height, int flip) {
    // long long keeps the scaling products from overflowing. A zone of 80..160 by 60..120 on a 640
    // x 480 picture becomes 160..320 by 120..240.
    long long left = preset.left[z], top = preset.top[z], right = preset.right[z], bottom = preset.bottom[z];
    if (width != 320) {
        left = left * width / 320;
        right = right * width / 320;
        top = top * height / 240;
        bottom = bottom * height / 240;
    }
    if (flip == 1) {
        // Mirrors both axes. With a width of 640, left 160 and right 320 become 320 and 480.
        std::tie(left, right) = std::pair(width - right, width - left);
        std::tie(top, bottom) = std::pair(height - bottom, height - top);
    }
    return {ClampTo(left, width), ClampTo(top, height), ClampTo(right, width), ClampTo(bottom, height)};
}

// Before ready, every defined zone gets the status text. After that, only the caller's zone gets
// its percentage (prefixed "preset" while moving), and the other zones return empty and are
// skipped.
std::string ZoneText(int z, int zone, int measure, int ready, int moving, int everReady) {
    if (ready != 1) return everReady == 1 ? "adjustment..." : "initialize...";
    if (z != zone) return {};
    return moving == 1 ? StrFormat("preset[%d%%]", measure) : StrFormat("%d%%", measure);
}

// One recording directory of a write and its log lines.
struct SaveTarget {
    // Refers to the caller's string, so each targets array is used only inside the call whose
    // parameters it points at.
    const std::string& directory;
    SaveErrorMarks::Lines lines;
};

// Passed to SaveErrorMarks as the reason when a camera name is refused.
constexpr const char* kUnsafeNameReason = "camera name not usable as a file name";

// Separate lines for home and mirror let their open failures be logged once per directory kind.
constexpr SaveErrorMarks::Lines kHomeLines{"CDiv: jpeg save file open error (home)",
                                           "CDiv: jpeg save file write error (home)"};
constexpr SaveErrorMarks::Lines kMirrorLines{"CDiv: jpeg save file open error (mirror)",
                                             "CDiv: jpeg save file write error (mirror)"};

// Only transitions raise events. A failure while the error is 0 stores 1 and raises
// kEventRecordingError; a success while it is nonzero clears bit 0 and raises
// kEventRecordingRestored. Repeated failures or repeated successes raise nothing.
void FollowRecordingError(CAMSLOT& slot, bool failed) {
    const int error = slot.recordingError.load(std::memory_order_relaxed);
    if (error == 0 && failed) {
        slot.recordingError.store(1, std::memory_order_relaxed);
        CameraEvents::RaiseForSlot(slot, kEventRecordingError);
    } else if (error != 0 && !failed) {
        slot.recordingError.store(error & ~1, std::memory_order_relaxed);
        CameraEvents::RaiseForSlot(slot, kEventRecordingRestored);
    }
}

}  // namespace

// kNoTime gives empty text, so there is nothing to stamp.
std::string PlaybackTimeText(std::uint32_t time) {
    if (time == CDiv::kNoTime) return {};
    const LocalTime t = LocalTime::FromEpoch(static_cast<std::time_t>(time));
    return StrFormat("%d/%d/%d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

namespace {

// A frame to show: its bytes, and its full-size decode when one was made already (the
// picture is then reduced from it instead of decoded again).
struct FrameSource {
    const std::uint8_t* data;
    std::size_t length;
    const BitmapImage* decoded = nullptr;        // nullptr: decode the bytes
    std::shared_ptr<ScreenPicture> made = {};    // made with the decode, used once when it suits

    // made is moved out, so it is tried at most once per source. It is used only when its flip
    // matches and its size equals what the scale d for cover gives; for example, an image 1280
    // wide with d 4 needs a picture (1280 + 3) / 4 = 320 wide. Otherwise the picture is reduced
    // from decoded or decoded from the bytes.
    std::shared_ptr<ScreenPicture> Picture(ScreenSize cover, int flip) {
        if (made) {
            std::shared_ptr<ScreenPicture> picture = std::move(made);
            const int w = picture->imageWidth, h = picture->imageHeight;
            const int d = JpegCodec::CoverScale(w, h, cover.width, cover.height);
            if (picture->flip == (flip == 1 ? 1 : 0) && picture->width == (w + d - 1) / d &&
                picture->height == (h + d - 1) / d)
                return picture;
        }
        return decoded ? PictureFromBitmap(*decoded, cover, flip) : DecodePicture(data, length, cover, flip);
    }
};

// Unlike ShowFrame, this rejects only an empty area, not one below kMinArea. It asks for no
// repaint itself.
bool ShowSecond(FrameSource& source, ScreenState& screen, int flip) {
    const ScreenSize area = screen.SecondArea();
    if (area.width <= 0 || area.height <= 0) return false;
    auto picture = source.Picture(area, flip);
    if (!picture) return false;
    screen.ShowSecond(std::move(picture));
    return true;
}

bool ShowFrame(FrameSource source, ScreenState& screen, const PresetZones* preset, int zone, int measure,
               int ready, int moving, int everReady, int flip, std::uint32_t time) {
    // A frame that arrives while the grid changes page is dropped.
    if (g_Settings.g_bPageChanging.load(std::memory_order_acquire)) return false;
    const ScreenSize area = screen.PictureArea();
    if (area.width < kMinArea || area.height < kMinArea) return false;
    std::shared_ptr<ScreenPicture> picture = source.Picture(area, flip);
    if (!picture) return false;
    // The JPEG bytes and the time stay with the picture so that SavePaneJpeg can decode it again
    // at full size and stamp the time.
    picture->jpeg.assign(source.data, source.data + source.length);
    picture->time = time;

    // One snapshot serves the whole frame, so EVFLAG and DISPRECTIM come from the same settings.
    const auto settings = SettingsSnapshot();
    const bool showState = (settings->EVFLAG & 1) != 0;
    ScreenOverlay& overlay = picture->overlay;
    if (showState && preset && zone != -1) {
        // The caller's zone is red when ready and either the live state is 2 or the preset is
        // moving; every other defined zone is blue.
        const bool hot = ready == 1 && (screen.liveState.load(std::memory_order_relaxed) == 2 || moving == 1);
        for (int z = 0; z < PresetZones::kZones; ++z) {
            if (preset->defined[z] != 1) continue;
            // Fills use full-image coordinates (imageWidth and imageHeight), while zone texts keep
            // the 320 x 240 rectangles.
            const ScreenRect rect = ZoneToPicture(*preset, z, picture->imageWidth, picture->imageHeight, flip);
            // A zone that is empty after clipping gets no fill.
            if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
            overlay.zoneFills.push_back({rect, hot && z == zone ? ScreenOverlay::kZoneRed : ScreenOverlay::kZoneBlue});
        }
    }

    // By now made has already been taken, so the second target gets a reduction of decoded or a
    // fresh decode.
    if (screen.SecondTargetOpen()) ShowSecond(source, screen, flip);

    const int view = g_Settings.g_nCurrentView.load(std::memory_order_relaxed);
    if (view == kCameraView && showState) {
        // After a whole-frame comparison there is one frame text instead of per-zone texts.
        if (zone == -1) {
            overlay.frameText = ready == 1 ? StrFormat("%d%%", measure) : "initialize...";
        } else if (preset) {
            for (int z = 0; z < PresetZones::kZones; ++z) {
                if (preset->defined[z] != 1) continue;
                std::string text = ZoneText(z, zone, measure, ready, moving, everReady);
                if (text.empty()) continue;
                const ScreenRect rect320{preset->left[z], preset->top[z], preset->right[z], preset->bottom[z]};
                overlay.zoneTexts.push_back({rect320, std::move(text)});
            }
        }
    }
    // The time text appears only on playback screens, and only while the playback view is shown.
    if (screen.GetKind() == ScreenState::Kind::Playback && view == kPlaybackView && settings->DISPRECTIM == 1)
        overlay.timeText = PlaybackTimeText(time);

    screen.Show(std::move(picture));
    return true;
}

}  // namespace

bool CDiv::DrawJpeg(const std::uint8_t* data, std::size_t length, ScreenState& screen, const PresetZones* preset, int zone,
                    int measure, int ready, int moving, int everReady, int flip, std::uint32_t time) {
    // decoded is nullptr, so the picture is always decoded from the bytes.
    return ShowFrame({data, length, nullptr}, screen, preset, zone, measure, ready, moving, everReady, flip, time);
}

bool CDiv::DrawDecoded(const std::uint8_t* data, std::size_t length, const BitmapImage& decoded,
                       std::shared_ptr<ScreenPicture> picture, ScreenState& screen, const PresetZones* preset, int zone,
                       int measure, int ready, int moving, int everReady, int flip, std::uint32_t time) {
    // An empty decode cannot be reduced, so nothing is shown.
    if (!decoded) return false;
    return ShowFrame({data, length, &decoded, std::move(picture)}, screen, preset, zone, measure, ready, moving,
                     everReady, flip, time);
}

bool CDiv::DrawJpegSub(const std::uint8_t* data, std::size_t length, ScreenState& screen, int flip) {
    // With neither decoded nor made, ShowSecond decodes the bytes. The repaint is requested here
    // because ShowSecond does not request one.
    FrameSource source{data, length};
    if (!ShowSecond(source, screen, flip)) return false;
    screen.RequestRepaint();
    return true;
}

BitmapImage CDiv::JpegToBmp(const std::uint8_t* data, std::size_t length, DecodeExtras extras) {
    BitmapImage image;
    // With no reducer, only the bitmap and the extras are produced.
    BitmapSink sink(image, nullptr, {}, 0, extras);
    return DecodeBitmap(data, length, sink, image);
}

BitmapImage CDiv::JpegToBmpWithPicture(const std::uint8_t* data, std::size_t length, const ScreenState& screen, int flip,
                                       std::shared_ptr<ScreenPicture>& picture, DecodeExtras extras) {
    // Reset first, so picture is null on every failure path.
    picture.reset();
    const ScreenSize area = screen.PictureArea();
    PictureReducer reducer;
    const bool drawable = area.width >= kMinArea && area.height >= kMinArea;
    BitmapImage image;
    // The reducer is passed only for an area of at least kMinArea both ways; otherwise no screen
    // picture is made.
    BitmapSink sink(image, drawable ? &reducer : nullptr, area, flip, extras);
    BitmapImage bitmap = DecodeBitmap(data, length, sink, image);
    // Finish is called only after a successful decode, so a failed decode leaves picture null.
    if (bitmap && drawable) picture = reducer.Finish();
    return bitmap;
}

int CDiv::BmpToJpeg(const std::uint8_t* bitmap, std::size_t size, std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    BitmapImage::Layout layout;
    if (!BitmapImage::Inspect(bitmap, size, layout)) {
        LogLine("CDiv: Bitmap Header Error");
        return 1;
    }
    JpegCodec::EncodeSource source;
    const auto stride = static_cast<std::ptrdiff_t>(layout.stride);
    // Bitmap rows are bottom-up, so the top image row is the last one in memory. With height 240
    // and stride 960, firstRow is the header plus 239 * 960 bytes, and each step goes back 960
    // bytes.
    source.firstRow = bitmap + BitmapImage::kHeaderSize + (layout.height - 1) * stride;
    source.rowStep = -stride;
    source.width = layout.width;
    source.height = layout.height;
    source.format = JpegCodec::PixelFormat::Bgr24;
    // Returns 0 on success and 1 when the encoder fails, matching the header-error return.
    return JpegCodec::Encode(source, SettingsSnapshot()->JPEGQUA, jpeg) ? 0 : 1;
}

int CDiv::SavePaneJpeg(const ScreenState& screen, std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    const auto shown = screen.Picture();
    if (!shown || shown->jpeg.empty()) return 1;
    // An empty cover gives a full-size decode, turned the same way the picture was shown.
    const auto full = DecodePicture(shown->jpeg.data(), shown->jpeg.size(), {}, shown->flip);
    if (!full) return 1;
    if (g_Settings.g_nCurrentView.load(std::memory_order_relaxed) == kPlaybackView && SettingsSnapshot()->DISPRECTIM == 1 &&
        shown->time != kNoTime)
        StampText::Draw(full->pixels.get(), full->width, full->height, full->stride / 4, 0, 0, PlaybackTimeText(shown->time));
    JpegCodec::EncodeSource source;
    source.firstRow = reinterpret_cast<const std::uint8_t*>(full->pixels.get());
    // The decoded picture is top-down, so the row step is positive.
    source.rowStep = full->stride;
    source.width = full->width;
    source.height = full->height;
    source.format = JpegCodec::PixelFormat::Bgrx32;
    return JpegCodec::Encode(source, kSaveQuality, jpeg) ? 0 : 1;
}

RecordFile::Result CDiv::AppendCameraFrame(const std::string& directory, const std::string& cameraName,
                                           const LocalTime& when, const RecordFile::HeaderBuilder& header,
                                           const std::uint8_t* data, std::size_t length,
                                           const SaveErrorMarks::Lines& lines) {
    // The name is checked before any path is built. A refused name is logged and reported as an
    // open failure.
    if (!IsSafeCameraName(cameraName)) {
        SaveErrorMarks::Follow(RecordFile::Result::OpenFailed, cameraName, directory, lines, kUnsafeNameReason);
        return RecordFile::Result::OpenFailed;
    }
    const RecordFile::Result r =
        RecordFile::Append(RecordHeader::FilePath(directory, cameraName, when), header, data, length);
    // Follow sees every result, so a success can clear the marks left by earlier failures.
    SaveErrorMarks::Follow(r, cameraName, directory, lines);
    return r;
}

std::size_t CDiv::MakeRecordHeader(bool newFile, std::uint8_t* out, std::string_view cameraName, int flip) {
    const LocalTime now = Clock::Current().LocalNow();
    return RecordHeader::Build(out, newFile, cameraName, now, RecordHeader::TimeWord(now),
                               flip == 1 ? RecordHeader::kOptionFlip : 0);
}

std::size_t CDiv::MakeRecordHeaderEx(bool newFile, std::uint8_t* out, std::string_view cameraName, const RingFrame& frame,
                                     int flip) {
    return RecordHeader::Build(out, newFile, cameraName, frame.taken, RecordHeader::TimeWord(frame.taken),
                               flip == 1 ? RecordHeader::kOptionFlip : 0);
}

int CDiv::SaveJpeg(const std::string& home, const std::string& mirror, const std::string& cameraName,
                   const std::uint8_t* data, std::size_t length, int flip, CAMSLOT& slot) {
    const LocalTime now = Clock::Current().LocalNow();
    // Outside the schedule, returns before logging anything or touching the recording error.
    if (CShare::IsInSchedule(slot.config.schedule, now) != 1) return 2;
    // With no directory, returns without updating the recording error.
    if (home.empty() && mirror.empty()) {
        LogLine("CDiv: jpeg save directory not found (home and mirror)");
        return 1;
    }
    bool failed = false, opened = false;
    // The header is built from one time, now, so both targets get the same time words.
    const RecordFile::HeaderBuilder header = [&](bool newFile, std::uint8_t* out) {
        return RecordHeader::Build(out, newFile, cameraName, now, RecordHeader::TimeWord(now),
                                   flip == 1 ? RecordHeader::kOptionFlip : 0);
    };
    const SaveTarget targets[] = {{home, kHomeLines}, {mirror, kMirrorLines}};
    for (const SaveTarget& target : targets) {
        if (target.directory.empty()) continue;
        const RecordFile::Result r = AppendCameraFrame(target.directory, cameraName, now, header, data, length, target.lines);
        // Any target that is not fully written sets failed, so a failing mirror raises the error
        // event even when home succeeds.
        failed |= r != RecordFile::Result::Written;
        // A frame whose file opened counts as written, whatever its write did.
        opened |= r != RecordFile::Result::OpenFailed;
    }
    FollowRecordingError(slot, failed);
    // Returns 0 if any file opened, even when its write failed.
    return opened ? 0 : 1;
}

namespace {

// A ring frame as the motion writer records it: made while it was decoded, else encoded
// from its decode, else from a decode of its JPEG bytes that encodes each row on the
// way (the decoder gives the same pixels); nullptr when it cannot be made.
// The bitmap is only read: a writable view of a shared one would copy it first.
const std::vector<std::uint8_t>* RecordedBytes(const RingFrame& frame, std::vector<std::uint8_t>& scratch) {
    // The quality is read on every call, and recorded bytes are reused only if they were encoded
    // at the current quality.
    const int quality = SettingsSnapshot()->JPEGQUA;
    if (!frame.recorded.empty() && frame.recordedQuality == quality) return &frame.recorded;
    const BitmapImage bitmap =
        frame.bitmap ? frame.bitmap : CDiv::JpegToBmp(frame.jpeg.data(), frame.jpeg.size(), {nullptr, &scratch, quality});
    // An empty scratch after that decode falls through to encoding the decoded bitmap with
    // BmpToJpeg.
    if (!frame.bitmap && !scratch.empty()) return &scratch;
    if (!bitmap || CDiv::BmpToJpeg(bitmap.Data(), bitmap.FileSize(), scratch) != 0) return nullptr;
    return &scratch;
}

}  // namespace

int CDiv::SaveJpegEx(const std::string& home, const std::string& mirror, const std::string& cameraName, int ringIndex,
                     int n, FrameRing& ring, int flip, CAMSLOT& slot, int* recorded) {
    // Set to zero before any return.
    if (recorded) *recorded = 0;
    // Like SaveJpeg, the schedule and no-directory returns leave the recording error untouched.
    if (CShare::IsInSchedule(slot.config.schedule, Clock::Current().LocalNow()) != 1) return 2;
    if (home.empty() && mirror.empty()) return 1;
    const SaveTarget targets[] = {{home, kHomeLines}, {mirror, kMirrorLines}};
    bool failed = false;
    // Kept for the thread's next write: a fresh buffer of this size each time would be
    // fresh pages each time.
    thread_local std::vector<std::uint8_t> jpeg;
    const auto writeEntry = [&](std::size_t j) {
        // An index out of range or an entry with no frame is skipped: it is not counted as a
        // failure and not freed.
        if (j >= ring.size() || !ring[j].HoldsFrame()) return;
        RingFrame& frame = ring[j];
        const std::vector<std::uint8_t>* bytes = RecordedBytes(frame, jpeg);
        if (!bytes) {
            // A frame that cannot be encoded counts as a failed write.
            failed = true;
        } else {
            const RecordFile::HeaderBuilder header = [&](bool newFile, std::uint8_t* out) {
                // The header takes its time words from when the frame was decoded, not from the
                // current time.
                return MakeRecordHeaderEx(newFile, out, cameraName, frame, flip);
            };
            bool reached = false;
            for (const SaveTarget& target : targets)
                if (!target.directory.empty()) {
                    const bool written = AppendCameraFrame(target.directory, cameraName, frame.taken, header,
                                                           bytes->data(), bytes->size(), target.lines) == RecordFile::Result::Written;
                    failed |= !written;
                    reached |= written;
                }
            // A frame counts once however many targets it reached.
            if (reached && recorded) ++*recorded;
        }
        // The entry is freed after every attempt, whether the frame was written or not.
        frame.Free();
    };
    // A negative ringIndex is treated as 0.
    for (int j : MotionRing::WriteOrder(std::max(ringIndex, 0), n)) writeEntry(static_cast<std::size_t>(j));
    if (n <= 0)
        for (std::size_t j = 0; j < 2 && j < ring.size(); ++j) ring[j].Free();  // the other one goes too
    FollowRecordingError(slot, failed);
    // Returns 0 even when writes failed; failures show only through the recording error and
    // *recorded.
    return 0;
}
