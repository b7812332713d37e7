/*
 * Exercises the MJP recording player in three layers. MjpFrameReader::ReadFrame reads the next
 * frame from a descriptor into a caller's buffer. It reports the picture's start, length, option
 * word and seconds, and returns the frame's end offset, 0 at the end of the file, or -1 on an
 * error that is also shown to the user. CMjpPlayer::ApplySeek turns a step or seek request on a
 * ScreenState into a file position. PlayThreadProc and PlayLoop play a screen on a thread and
 * report each drawn frame and the end to an IPlayOwner. Recordings are built in memory with their
 * frame offsets, written to a temporary folder and read back through POSIX descriptors.
 */
#include "video/playback/MjpPlayer.h"

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "video/EventRecorder.h"
#include "video/MjpFixture.h"
#include "video/playback/PlayControl.h"
#include "video/playback/PlayOwner.h"
#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/screens/Div.h"
#include "video/slots/CamSlot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using mjptest::Bytes;
using mjptest::Recording;

namespace {

using namespace std::chrono_literals;

// The size of every read buffer here. A picture of exactly this many bytes still reads; one byte
// more makes the read fail with a message.
constexpr std::size_t kPictureLimit = 640 * 1024;

// Pictures are made once for each shade and kept in a static map. The returned references stay
// valid when later shades are added, because std::map never moves its elements.
const Bytes& Large(int shade) {
    static std::map<int, Bytes> made;
    auto& b = made[shade];
    if (b.empty()) b = mjptest::Picture(320, 240, shade, {"-quality", "95"});
    return b;
}
const Bytes& Small(int shade) {
    static std::map<int, Bytes> made;
    auto& b = made[shade];
    if (b.empty()) b = mjptest::Picture(32, 24, shade);
    return b;
}
// The thumbnail gets the opposite shade (255 - shade), so its pixels differ from the main
// picture's.
const Bytes& Thumbnailed(int shade) {
    static std::map<int, Bytes> made;
    auto& b = made[shade];
    if (b.empty()) b = mjptest::WithThumbnail(Large(shade), mjptest::Picture(64, 48, 255 - shade));
    return b;
}
// Start and end markers only: the smallest byte sequence that begins and ends like a picture.
const Bytes kEmptyPicture{0xFF, 0xD8, 0xFF, 0xD9};

// Valid pictures whose segments hold the recording's own part texts: a whole frame
// header in a comment, the boundary text in the Exif data in front of a thumbnail, and
// the ends of both part headers right in front of FF D8 (a thumbnail's, and one at the
// very end of a comment, where the picture's own segments go on behind it).
const std::string kWholeFrameHeader = std::string("\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r") +
                                      std::string(8, '\0') + "--option\r" + std::string(4, '\0') +
                                      "--myboundary\rContent-type: image/jpeg\r\r";
// Kinds 0 to 5 each put a different part text into a comment or into the Exif data ahead of a
// thumbnail. Kinds 1 and 4 are built from Small() pictures and the others from Large(); the decode
// check further down relies on this. Any kind above 4 falls to the default case.
const Bytes& HoldingBoundary(int kind) {
    static std::map<int, Bytes> made;
    auto& b = made[kind];
    if (!b.empty()) return b;
    const Bytes thumbnail = mjptest::Picture(64, 48, 255 - kind);
    switch (kind) {
        case 0: b = mjptest::WithComment(Large(100), "\n--myboundary\n"); break;
        case 1: b = mjptest::WithComment(Small(101), kWholeFrameHeader); break;
        case 2: b = mjptest::WithThumbnail(Large(102), thumbnail, "\n--myboundary\n"); break;
        case 3: b = mjptest::WithThumbnail(Large(103), thumbnail, "--myboundary"); break;
        case 4: b = mjptest::WithThumbnail(Small(104), thumbnail, "Content-type: image/jpeg\r\r"); break;
        default: b = mjptest::WithComment(Large(105), "--myboundary\rContent-type: image/jpeg\r\r\xFF\xD8"); break;
    }
    return b;
}
// The number of distinct kinds HoldingBoundary builds, 0 to 5.
constexpr int kHoldingBoundaryKinds = 6;

// Pictures holding the part texts between ordinary ones.
Recording HoldingBoundaryRecording(Recording::Style style) {
    // Eighteen frames in groups of three. Frame i with i % 3 == 1 holds part-text kind i / 3; the
    // frames around it are Small (i % 3 == 0) or Large. For example, frame 4 is HoldingBoundary(1)
    // with seconds 40 and option 0.
    Recording r(style);
    for (int i = 0; i < 3 * kHoldingBoundaryKinds; ++i) {
        const Bytes& picture = i % 3 == 1 ? HoldingBoundary(i / 3) : i % 3 == 0 ? Small(i) : Large(i);
        r.Add(picture, static_cast<std::uint32_t>(10 * i), static_cast<std::uint32_t>(i % 2));
    }
    return r;
}

struct Fd {
    // fd is -1 when open fails, so callers assert fd >= 0 before reading.
    explicit Fd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

struct Read {
    // result is ReadFrame's return value: the frame's end offset, 0 at the end of the file, or -1
    // on an error.
    std::int64_t result = 0, start = 0;
    std::size_t length = 0;
    int option = 0;
    // kNoSeconds until a read sets it, so a frame header that carries no time word shows up as
    // that value.
    std::uint32_t seconds = CMjpPlayer::kNoSeconds;
};

// One ReadFrame call. The descriptor's offset moves to the returned end, which the reader test
// checks with lseek after each frame.
Read ReadOne(int fd, const std::string& path, std::vector<std::uint8_t>& buffer) {
    Read r;
    r.result = MjpFrameReader::ReadFrame(fd, path, buffer, r.start, r.length, r.option, r.seconds);
    return r;
}

class MjpPlayerTest : public ::testing::Test {
protected:
    // PSPEED 11 gives zero wait rounds between frames (see SpeedWaitRounds below), so the
    // play-loop tests run at full speed. TakeMessages clears any notices left over from earlier
    // tests.
    void SetUp() override {
        g_Settings.Clear();
        g_Settings.PJPGSIZE = 640;
        g_Settings.PSPEED = 11;
        g_Settings.DISPRECTIM = 1;
        g_Settings.g_nCurrentView = 1;
        PublishSettings();
        DefaultUserNotices().TakeMessages();
        m_dir = testenv::MakeTempDir("mjp");
    }
    void TearDown() override {
        g_Settings.Clear();
        PublishSettings();
    }
    // Takes the collected notices, which also clears them, and requires every one of them to be an
    // error.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const MessageNotice& m : DefaultUserNotices().TakeMessages()) {
            EXPECT_EQ(m.icon, NoticeIcon::Error);
            texts.push_back(m.text);
        }
        return texts;
    }
    std::string m_dir;
};

struct FileCase {
    const char* name;
    std::function<Recording()> make;
    // When this is less than the number of frames written, the last frame is cut off and the read
    // after the whole frames must return 0.
    int wholeFrames;  // frames the reader finds before the end of the file
};

std::vector<FileCase> FileCases() {
    return {
        {"recorded frames over 4 KB",
         [] {
             Recording r;
             // The reader passes the time word through as stored, including 3600, which FrameTime
             // later rejects as outside the hour.
             const std::uint32_t seconds[] = {0, 61, 1800, 3599, 3600};
             for (int i = 0; i < 5; ++i) r.Add(Large(10 + i), seconds[i], i % 2);
             return r;
         },
         5},
        {"frames under 4 KB",
         [] {
             Recording r;
             // Only frame 4 carries option 1, so a reader that took the option from a neighbouring
             // frame would fail.
             for (int i = 0; i < 9; ++i) r.Add(Small(20 * i), static_cast<std::uint32_t>(100 + i), i == 4);
             return r;
         },
         9},
        {"FTP upload without option words",
         [] {
             // An FTP-style file whose frame headers carry no option block; the option read must
             // match the one the recording stores.
             Recording r(Recording::Style::Ftp, "ftpuser");
             for (int i = 0; i < 5; ++i) r.Add(i % 2 ? Small(i) : Large(i), static_cast<std::uint32_t>(3000 + i));
             return r;
         },
         5},
        {"JPEGs with an embedded thumbnail",
         [] {
             Recording r;
             for (int i = 0; i < 4; ++i) r.Add(Thumbnailed(40 * i), static_cast<std::uint32_t>(i * 60), 1);
             return r;
         },
         4},
        {"tiny pictures next to large ones",
         [] {
             Recording r;
             // The four-byte empty pictures sit between large ones, so a frame can be shorter than
             // any frame header search window.
             r.Add(Large(1), 1).Add(kEmptyPicture, 2).Add(Large(3), 3).Add(kEmptyPicture, 4).Add(Small(5), 5);
             return r;
         },
         5},
        // Segment lengths that lie: the frame still ends where the next frame header begins.
        {"an APP0 length that runs past the picture",
         [] {
             Recording r;
             for (int i = 0; i < 8; ++i)
                 r.Add(i == 2 ? mjptest::WithFirstSegmentLength(Small(i), 0xFFF0) : Small(i), static_cast<std::uint32_t>(i));
             return r;
         },
         8},
        {"an APP0 length too short, and one on the last frame",
         [] {
             Recording r;
             // A length of 3 ends the segment too early. 0x8000 on the last frame runs past the
             // end of the file.
             r.Add(Large(1), 1).Add(mjptest::WithFirstSegmentLength(Large(2), 3), 2).Add(Small(3), 3);
             r.Add(mjptest::WithFirstSegmentLength(Small(4), 0x8000), 4);
             return r;
         },
         4},
        {"a thumbnail's APP1 length that ends inside the thumbnail",
         [] {
             Recording r;
             Bytes early = Thumbnailed(80);
             // Bytes 4 and 5, right behind FF D8 and the first marker, hold the first segment's
             // big-endian length; here they are set to 16.
             early[4] = 0x00;
             early[5] = 0x10;
             r.Add(Small(1), 1).Add(early, 2).Add(Small(3), 3);
             return r;
         },
         3},
        {"bytes after the pictures' FF D9, the last frame's too",
         [] {
             Recording r;
             for (int i = 0; i < 6; ++i) {
                 Bytes picture = i % 2 ? Large(i) : HoldingBoundary(i);
                 // Frame 2 gets NUL FF D8 NUL, which contains a picture start, and the others get
                 // CR LF. These bytes are part of the stored frame, so each read must run up to
                 // the next frame header, trailing bytes included.
                 mjptest::Append(picture, i == 2 ? std::string_view("\0\xFF\xD8\0", 4) : std::string_view("\r\n"));
                 r.Add(picture, static_cast<std::uint32_t>(i));
             }
             return r;
         },
         6},
        {"pictures holding the part texts", [] { return HoldingBoundaryRecording(Recording::Style::Recorder); }, 18},
        {"FTP uploads holding the part texts", [] { return HoldingBoundaryRecording(Recording::Style::Ftp); }, 18},
        {"last frame cut off",
         [] {
             Recording r;
             for (int i = 0; i < 4; ++i) r.Add(Large(60 + i), static_cast<std::uint32_t>(i));
             r.Add(Large(99), 4);
             // Cuts the file 500 bytes into the last picture, which leaves four whole frames.
             r.bytes.resize(static_cast<std::size_t>(r.frames.back().start + 500));
             return r;
         },
         4},
    };
}

}  // namespace

// After every whole frame has been read, one more read returns 0 with length 0, even for the cut
// file, and no message is shown.
TEST_F(MjpPlayerTest, ReaderFindsEveryFrameWithItsTimeAndOption) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        const Recording rec = c.make();
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        ASSERT_GE(f.fd, 0);
        for (int i = 0; i < c.wholeFrames; ++i) {
            SCOPED_TRACE(i);
            const auto& want = rec.frames[static_cast<std::size_t>(i)];
            const Read r = ReadOne(f.fd, path, buffer);
            ASSERT_EQ(r.result, want.end);
            EXPECT_EQ(r.start, want.start);
            EXPECT_EQ(r.seconds, want.seconds);
            EXPECT_EQ(r.option, static_cast<int>(want.option));
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.length),
                                   rec.bytes.begin() + want.start, rec.bytes.begin() + want.end));
            EXPECT_EQ(::lseek(f.fd, 0, SEEK_CUR), want.end);
        }
        const Read last = ReadOne(f.fd, path, buffer);
        EXPECT_EQ(last.result, 0);
        EXPECT_EQ(last.length, 0u);
    }
    EXPECT_TRUE(Messages().empty());
}

// The screen shows frame k (its byte position is the frame's end); a step request is
// carried out and the next read shows the frame it lands on.
TEST_F(MjpPlayerTest, OneFrameBackAndForwardAtStartMiddleAndEnd) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        const Recording rec = c.make();
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
        const int n = c.wholeFrames;
        const bool cut = n < static_cast<int>(rec.frames.size());
        for (int k : {0, n / 2, n - 1}) {
            for (int request : {PlayControl::kStepBack, PlayControl::kStepForward}) {
                SCOPED_TRACE(testing::Message() << "frame " << k << " request " << request);
                // Screen position and descriptor both sit at frame k's end, as playback leaves
                // them after showing that frame.
                screen.bytePosition = rec.frames[static_cast<std::size_t>(k)].end;
                ::lseek(f.fd, rec.frames[static_cast<std::size_t>(k)].end, SEEK_SET);
                CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
                EXPECT_EQ(::lseek(f.fd, 0, SEEK_CUR), screen.bytePosition.load());
                // Fresh part-line values: they must come from the frame's own header.
                Read r;
                r.result = MjpFrameReader::ReadFrame(f.fd, path, buffer, r.start, r.length, r.option, r.seconds);
                // A step back from frame 0 stays on 0; a step forward from the last frame wraps
                // round to frame 0. For example, with n = 5 and k = 4, forward expects frame 0.
                int want = request == PlayControl::kStepBack ? std::max(k - 1, 0) : (k + 1) % n;
                // In a cut file a step forward from the last whole frame lands on the cut frame,
                // which reads as the end of the file.
                if (request == PlayControl::kStepForward && k == n - 1 && cut) {
                    EXPECT_EQ(r.result, 0) << "forward from the last whole frame reaches the cut-off one";
                    continue;
                }
                // FrameStartingAt maps a picture start offset back to the index of the frame
                // written there.
                ASSERT_EQ(rec.FrameStartingAt(r.start), want);
                EXPECT_EQ(r.seconds, rec.frames[static_cast<std::size_t>(want)].seconds);
                EXPECT_EQ(r.option, static_cast<int>(rec.frames[static_cast<std::size_t>(want)].option));
            }
        }
    }
}

// Pictures of every short length, around the 128 bytes in front of a frame that a step
// back reaches: one frame forward then back, and back then forward, come back to the
// frame they started from.
TEST_F(MjpPlayerTest, StepsPassPicturesOfEveryShortLength) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    for (Recording::Style style : {Recording::Style::Recorder, Recording::Style::Ftp}) {
        // Every bare-picture length from 2 to 200 bytes, on odd frames, crosses the 128 bytes
        // before a frame that a step back reaches.
        for (std::size_t length = 2; length <= 200; ++length) {
            Recording rec(style);
            for (int i = 0; i < 5; ++i) rec.Add(i % 2 ? mjptest::BarePicture(length) : Small(i), static_cast<std::uint32_t>(i));
            const std::string path = rec.Write(m_dir);
            Fd f(path);
            screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
            // Moves the descriptor to the screen position, carries out the request, reads one
            // frame, stores that frame's end as the new position (as playback does), and returns
            // the index of the frame read.
            const auto step = [&](int request) {
                ::lseek(f.fd, screen.bytePosition, SEEK_SET);
                CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
                const Read r = ReadOne(f.fd, path, buffer);
                screen.bytePosition = r.result;
                return rec.FrameStartingAt(r.start);
            };
            for (int k = 0; k < 5; ++k) {
                SCOPED_TRACE(testing::Message() << (style == Recording::Style::Ftp ? "upload" : "recorder") << " length "
                                                << length << " frame " << k);
                const std::int64_t end = rec.frames[static_cast<std::size_t>(k)].end;
                // Forward then back only from frames that have a next one, and back then forward
                // only from frames with a previous one. This keeps the clamp at frame 0 and the
                // wrap at the end out of these round trips.
                if (k < 4) {
                    screen.bytePosition = end;
                    ASSERT_EQ(step(PlayControl::kStepForward), k + 1);
                    ASSERT_EQ(step(PlayControl::kStepBack), k);
                }
                if (k > 0) {
                    screen.bytePosition = end;
                    ASSERT_EQ(step(PlayControl::kStepBack), k - 1);
                    ASSERT_EQ(step(PlayControl::kStepForward), k);
                }
            }
        }
    }
}

// From every frame of recordings whose pictures hold the part texts, one step back and
// one forward land on its neighbours, and each frame read is the picture written, which
// djpeg decodes.
TEST_F(MjpPlayerTest, PicturesHoldingThePartTextsReadWholeAndEveryStepLandsOnANeighbour) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    for (Recording::Style style : {Recording::Style::Recorder, Recording::Style::Ftp}) {
        SCOPED_TRACE(style == Recording::Style::Ftp ? "upload" : "recorder");
        const Recording rec = HoldingBoundaryRecording(style);
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        const int n = static_cast<int>(rec.frames.size());
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const auto& want = rec.frames[static_cast<std::size_t>(i)];
            const Read r = ReadOne(f.fd, path, buffer);
            ASSERT_EQ(r.start, want.start);
            ASSERT_EQ(r.result, want.end);
            const Bytes read(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.length));
            EXPECT_EQ(read, Bytes(rec.bytes.begin() + want.start, rec.bytes.begin() + want.end));
            // Only the frames holding part texts are decoded; the expected width follows from
            // which kinds were built from Small (32) and which from Large (320).
            if (i % 3 == 1) {
                const bool small = i / 3 == 1 || i / 3 == 4;  // HoldingBoundary's kinds made from Small()
                EXPECT_EQ(jpegtest::Djpeg(read).width, small ? 32 : 320);
            }
        }
        screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
        for (int k = 0; k < n; ++k)
            for (int request : {PlayControl::kStepBack, PlayControl::kStepForward}) {
                SCOPED_TRACE(testing::Message() << "frame " << k << " request " << request);
                screen.bytePosition = rec.frames[static_cast<std::size_t>(k)].end;
                // No lseek here: the descriptor stays where the reading above left it, so the step
                // has to go by screen.bytePosition alone.
                CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
                const Read r = ReadOne(f.fd, path, buffer);
                const int want = request == PlayControl::kStepBack ? std::max(k - 1, 0) : (k + 1) % n;
                EXPECT_EQ(rec.FrameStartingAt(r.start), want);
                EXPECT_EQ(r.result, rec.frames[static_cast<std::size_t>(want)].end);
                EXPECT_EQ(r.seconds, rec.frames[static_cast<std::size_t>(want)].seconds);
            }
    }
    EXPECT_TRUE(Messages().empty());
}

// Damaged pictures (segment lengths that lie) that hold the boundary text end where it
// stands, as before; the whole pictures around them are read whole, and every step lands
// on the frame next to it as reading finds the frames.
TEST_F(MjpPlayerTest, DamagedPicturesHoldingTheBoundaryTextEndThereAndStepsFollowTheFramesRead) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    Recording rec;
    for (int i = 0; i < 12; ++i) {
        if (i % 2 == 0) rec.Add(i % 4 ? Large(i) : Small(i), static_cast<std::uint32_t>(i));
        else rec.Add(mjptest::WithFirstSegmentLength(HoldingBoundary(i / 2), i % 4 == 1 ? 3 : 0xFFF0), static_cast<std::uint32_t>(i));
    }
    const std::string path = rec.Write(m_dir);
    Fd f(path);
    std::vector<Read> frames;
    // The frames read need not match the frames written, since a damaged picture can end at the
    // part text inside it; the loop is capped so a reader that never ends fails instead of
    // hanging.
    for (Read r = ReadOne(f.fd, path, buffer); r.result > 0; r = ReadOne(f.fd, path, buffer)) {
        ASSERT_LT(frames.size(), 100u) << "reading does not end";
        // Each frame read starts at or after the end of the one before, so reading never goes back
        // or overlaps.
        ASSERT_TRUE(frames.empty() || r.start >= frames.back().result);
        const int index = rec.FrameStartingAt(r.start);
        // Only frames that start where a whole (even) picture was written must end at that
        // picture's end.
        if (index >= 0 && index % 2 == 0) {
            EXPECT_EQ(r.result, rec.frames[static_cast<std::size_t>(index)].end) << index;
        }
        frames.push_back(r);
    }
    // Every whole picture is found at its own start, however the damaged ones in between were
    // split.
    for (int i = 0; i < 12; i += 2) EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const Read& r) {
        return r.start == rec.frames[static_cast<std::size_t>(i)].start;
    })) << i;
    ScreenState screen(ScreenState::Kind::Playback, 0);
    screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
    const int n = static_cast<int>(frames.size());
    for (int k = 0; k < n; ++k)
        for (int request : {PlayControl::kStepBack, PlayControl::kStepForward}) {
            SCOPED_TRACE(testing::Message() << "frame " << k << " request " << request);
            // Steps are checked against the frames as reading found them, not as they were
            // written.
            screen.bytePosition = frames[static_cast<std::size_t>(k)].result;
            CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
            const int want = request == PlayControl::kStepBack ? std::max(k - 1, 0) : (k + 1) % n;
            EXPECT_EQ(ReadOne(f.fd, path, buffer).start, frames[static_cast<std::size_t>(want)].start);
        }
    EXPECT_TRUE(Messages().empty());
}

// Real Exif pictures (PIL, exiftool, jpegtran), whose thumbnail's FF D8 lies some 200
// bytes into them: a seek to any byte of a recording of them plays the frame whose
// picture is the next to start there, with that frame's own time, never a thumbnail.
TEST_F(MjpPlayerTest, SeekToAnyByteOfRealExifPicturesPlaysTheNextFrameWithItsTime) {
    const std::vector<Bytes> pictures = mjptest::ExifPictures();
    ASSERT_GE(pictures.size(), 3u);
    for (const Bytes& p : pictures) ASSERT_GT(mjptest::InnerPictureStart(p), 0u) << "a picture without a thumbnail";
    std::vector<std::uint8_t> buffer(kPictureLimit);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    for (Recording::Style style : {Recording::Style::Recorder, Recording::Style::Ftp}) {
        SCOPED_TRACE(style == Recording::Style::Ftp ? "upload" : "recorder");
        Recording rec(style);
        for (std::size_t i = 0; i < 2 * pictures.size(); ++i)
            rec.Add(pictures[i % pictures.size()], static_cast<std::uint32_t>(100 + 7 * i), i % 2);
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
        // next is the index of the first frame whose picture starts at or after at. A seek exactly
        // to a start plays that frame; one byte later plays the next.
        std::size_t next = 0;  // the frame whose picture is the next to start
        for (std::int64_t at = 0; at <= screen.fileSize; ++at) {
            while (next < rec.frames.size() && rec.frames[next].start < at) ++next;
            screen.seekPosition = at;
            CMjpPlayer::ApplySeek(f.fd, screen, PlayControl::kSeek, buffer);
            const Read r = ReadOne(f.fd, path, buffer);
            // From a position past the last picture start, the read after the seek finds no frame
            // and returns 0.
            if (next == rec.frames.size()) {
                ASSERT_EQ(r.result, 0) << at;
                continue;
            }
            ASSERT_EQ(r.start, rec.frames[next].start) << "seek to " << at;
            ASSERT_EQ(r.result, rec.frames[next].end) << "seek to " << at;
            ASSERT_EQ(r.seconds, rec.frames[next].seconds) << "seek to " << at;
            ASSERT_EQ(r.option, static_cast<int>(rec.frames[next].option)) << "seek to " << at;
        }
    }
    EXPECT_TRUE(Messages().empty());
}

namespace {

// The picture with a comment of copies of text each followed by FF D8, then padded to
// at least size bytes.
Bytes WithFakeStarts(const Bytes& jpeg, const std::string& text, int copies, std::size_t size) {
    std::string comment;
    for (int i = 0; i < copies; ++i) comment += text + "\xFF\xD8";
    const Bytes holding = mjptest::WithComment(jpeg, comment);
    return holding.size() < size ? mjptest::PaddedTo(holding, size) : holding;
}

// The frames reading finds from the start of the file.
std::vector<Read> ReadAll(int fd, const std::string& path, std::vector<std::uint8_t>& buffer) {
    std::vector<Read> frames;
    ::lseek(fd, 0, SEEK_SET);
    for (Read r = ReadOne(fd, path, buffer); r.result > 0; r = ReadOne(fd, path, buffer)) {
        if (frames.size() > 1000) {
            ADD_FAILURE() << "reading does not end";
            break;
        }
        frames.push_back(r);
    }
    return frames;
}

// The frames read are those written, with their times.
void ExpectReadAsWritten(const std::vector<Read>& frames, const Recording& rec) {
    // Frame counts must match exactly, so a fake start that split a picture into two frames fails
    // here.
    ASSERT_EQ(frames.size(), rec.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].start, rec.frames[i].start) << i;
        EXPECT_EQ(frames[i].result, rec.frames[i].end) << i;
        EXPECT_EQ(frames[i].seconds, rec.frames[i].seconds) << i;
    }
}

}  // namespace

// Pictures of 64 KB and more (or a small one before a frame of that size) whose comment
// holds three and more picture starts behind the part texts: each is read whole, and
// from every frame one step back and one forward land on its neighbours.
TEST_F(MjpPlayerTest, FakeFrameStartsInsideLargePicturesMisleadNoStep) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    // 64 KB: the pictures with fake starts are padded to at least this size.
    constexpr std::size_t k64 = 64 * 1024;
    const struct {
        const char* name;
        std::function<Recording()> make;
    } cases[] = {
        {"the boundary text three times",
         [] {
             Recording r;
             // Frame 1 is a large picture whose comment holds the boundary text followed by FF D8
             // three times, padded to 64 KB.
             r.Add(Small(1), 1).Add(WithFakeStarts(Large(2), "\n--myboundary\n", 3, k64), 2).Add(Small(3), 3).Add(Small(4), 4);
             return r;
         }},
        {"--myboundary four times, in two large pictures",
         [] {
             Recording r;
             for (int i = 0; i < 6; ++i)
                 r.Add(i % 3 == 1 ? WithFakeStarts(Large(i), "--myboundary", 4, k64 + 100 * i) : Small(i), static_cast<std::uint32_t>(i));
             return r;
         }},
        {"the end of a frame header three times",
         [] {
             Recording r(Recording::Style::Ftp);
             r.Add(Large(1), 1).Add(WithFakeStarts(Large(2), "--myboundary\rContent-type: image/jpeg\r\r", 3, 70000), 2);
             r.Add(Small(3), 3).Add(Large(4), 4);
             return r;
         }},
        {"the boundary text behind each, three times",
         [] {
             Recording r;
             r.Add(Small(1), 1).Add(WithFakeStarts(Large(2), "\n--myboundary\n--myboundary", 3, k64), 2);
             r.Add(Small(3), 3).Add(Small(4), 4).Add(Small(5), 5);
             return r;
         }},
        {"a header without its time lines behind each, five times",
         [] {
             Recording r;
             r.Add(Small(1), 1).Add(WithFakeStarts(Large(2), "\n--myboundary\n--myboundary\rContent-type: image/jpeg\r\r", 5, k64 + 3000), 2);
             r.Add(Small(3), 3).Add(Small(4), 4).Add(Small(5), 5).Add(Small(6), 6);
             return r;
         }},
        {"a small picture holding them before a frame of 64 KB",
         [] {
             Recording r;
             // Size 0 leaves this small picture unpadded, and the frame after it is padded past 64
             // KB.
             r.Add(Small(1), 1).Add(WithFakeStarts(Small(2), "\n--myboundary\n--myboundary", 3, 0), 2);
             r.Add(mjptest::PaddedTo(Large(3), k64 + 10), 3).Add(Small(4), 4).Add(Small(5), 5);
             return r;
         }},
    };
    ScreenState screen(ScreenState::Kind::Playback, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording rec = c.make();
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        ExpectReadAsWritten(ReadAll(f.fd, path, buffer), rec);
        screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
        const int n = static_cast<int>(rec.frames.size());
        for (int k = 0; k < n; ++k)
            for (int request : {PlayControl::kStepBack, PlayControl::kStepForward}) {
                SCOPED_TRACE(testing::Message() << "frame " << k << " request " << request);
                screen.bytePosition = rec.frames[static_cast<std::size_t>(k)].end;
                ::lseek(f.fd, screen.bytePosition, SEEK_SET);
                CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
                const Read r = ReadOne(f.fd, path, buffer);
                const int want = request == PlayControl::kStepBack ? std::max(k - 1, 0) : (k + 1) % n;
                EXPECT_EQ(rec.FrameStartingAt(r.start), want);
                EXPECT_EQ(r.result, rec.frames[static_cast<std::size_t>(want)].end);
            }
    }
    EXPECT_TRUE(Messages().empty());
}

namespace {

// Bytes the process has read so far, from /proc/self/io.
std::int64_t BytesReadByProcess() {
    const std::string io = testenv::ReadFile("/proc/self/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

}  // namespace

// One frame back among frames of 290 KB reads about the two frames it passes, not
// megabytes.
TEST_F(MjpPlayerTest, OneFrameBackReadsAboutTheFramesItPasses) {
    // Ten frames of 290 KB each, so reading back from the end of a frame through many megabytes
    // would stand out.
    constexpr std::size_t kFrame = 290 * 1024;
    Recording rec;
    for (int i = 0; i < 10; ++i) rec.Add(mjptest::PaddedTo(Large(i), kFrame), static_cast<std::uint32_t>(i));
    const std::string path = rec.Write(m_dir);
    Fd f(path);
    std::vector<std::uint8_t> buffer(kPictureLimit);
    ASSERT_GE(BytesReadByProcess(), 0);
    for (int k : {8, 5, 1}) {
        SCOPED_TRACE(k);
        const std::int64_t before = BytesReadByProcess();
        // SeekPrevFrame starts from frame k's end and returns an offset from which the next read
        // gives frame k - 1.
        const std::int64_t back = MjpFrameReader::SeekPrevFrame(f.fd, rec.frames[static_cast<std::size_t>(k)].end, buffer);
        const std::int64_t read = BytesReadByProcess() - before;
        ::lseek(f.fd, back, SEEK_SET);
        EXPECT_EQ(ReadOne(f.fd, path, buffer).start, rec.frames[static_cast<std::size_t>(k - 1)].start);
        // A step back may read up to about two frames' worth of bytes, but less than three.
        EXPECT_LT(read, static_cast<std::int64_t>(3 * kFrame)) << "bytes read for one step back";
    }
}

// A picture whose first segment length runs on and ends exactly on a marker of a later
// picture, whose structure then goes on to that picture's end: it ends where the next
// frame header begins, and every frame after it is read.
TEST_F(MjpPlayerTest, ASegmentLengthEndingOnALaterPicturesMarkerHidesNoFrame) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    for (Recording::Style style : {Recording::Style::Recorder, Recording::Style::Ftp}) {
        // The target marker is searched for in frame 4's picture, in file order: the quantisation
        // tables (DB), the frame header (C0) or the scan header (DA).
        for (std::uint8_t marker : {0xDB, 0xC0, 0xDA}) {  // its tables, its frame, its scan
            SCOPED_TRACE(testing::Message() << (style == Recording::Style::Ftp ? "upload " : "recorder ") << int(marker));
            Recording rec(style);
            for (int i = 0; i < 6; ++i) rec.Add(Small(10 * i), static_cast<std::uint32_t>(i), i % 2);
            // Frame 1's APP0 length reaches the marker in frame 4's picture.
            const auto& four = rec.frames[4];
            // Starts two bytes into frame 4's picture, past its FF D8, and stops at the first FF
            // followed by the chosen marker.
            std::int64_t target = four.start + 2;
            while (!(rec.bytes[static_cast<std::size_t>(target)] == 0xFF && rec.bytes[static_cast<std::size_t>(target) + 1] == marker))
                ++target;
            // The length field sits 4 bytes into frame 1's picture, behind FF D8 and the APP0
            // marker. The length counts its own two bytes, so lengthAt + length lands exactly on
            // the target.
            const std::int64_t lengthAt = rec.frames[1].start + 4;
            const std::int64_t length = target - lengthAt;
            // The length has to fit in the two-byte field.
            ASSERT_LT(length, 0x10000);
            rec.bytes[static_cast<std::size_t>(lengthAt)] = static_cast<std::uint8_t>(length >> 8);
            rec.bytes[static_cast<std::size_t>(lengthAt) + 1] = static_cast<std::uint8_t>(length);
            const std::string path = rec.Write(m_dir);
            Fd f(path);
            ExpectReadAsWritten(ReadAll(f.fd, path, buffer), rec);
        }
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MjpPlayerTest, SeekFindsTheFirstPictureAtOrAfterThePosition) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    Recording rec;
    for (int i = 0; i < 4; ++i) rec.Add(Large(i), static_cast<std::uint32_t>(i * 10), 0);
    const std::string path = rec.Write(m_dir);
    Fd f(path);
    ScreenState screen(ScreenState::Kind::Playback, 0);
    screen.fileSize = static_cast<std::int64_t>(rec.bytes.size());
    const struct {
        std::int64_t position;
        int frame;
    } cases[] = {{0, 0}, {1, 0}, {rec.frames[0].start + 1, 1}, {rec.frames[1].start, 1}, {rec.frames[1].start + 1, 2}, {rec.frames[2].end, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        screen.seekPosition = c.position;
        CMjpPlayer::ApplySeek(f.fd, screen, PlayControl::kSeek, buffer);
        // A seek sets the screen position to the requested byte itself, not to the frame found
        // there.
        EXPECT_EQ(screen.bytePosition.load(), c.position);
        const Read r = ReadOne(f.fd, path, buffer);
        EXPECT_EQ(rec.FrameStartingAt(r.start), c.frame);
    }
    // One byte past the last picture start: no picture begins after it, so the read returns 0.
    screen.seekPosition = rec.frames[3].start + 1;
    CMjpPlayer::ApplySeek(f.fd, screen, PlayControl::kSeek, buffer);
    EXPECT_EQ(ReadOne(f.fd, path, buffer).result, 0);
}

TEST_F(MjpPlayerTest, PictureOfExactlyTheBufferSizePlaysOneByteMoreDoesNot) {
    std::vector<std::uint8_t> buffer(kPictureLimit);
    for (std::size_t size : {kPictureLimit, kPictureLimit + 1}) {
        SCOPED_TRACE(size);
        Recording rec;
        rec.Add(mjptest::PaddedTo(Large(7), size), 5);
        const std::string path = rec.Write(m_dir);
        Fd f(path);
        const Read r = ReadOne(f.fd, path, buffer);
        if (size == kPictureLimit) {
            EXPECT_EQ(r.result, rec.frames[0].end);
            EXPECT_EQ(r.length, kPictureLimit);
            EXPECT_TRUE(Messages().empty());
        } else {
            // One byte over the buffer is an error (-1) with a single message, not the end of the
            // file.
            EXPECT_EQ(r.result, -1);
            EXPECT_EQ(Messages(), std::vector<std::string>{
                                      Mb("画像データ取得のためのメモリが不足しています。\n設定値を確認してください。")});
        }
    }
}

TEST_F(MjpPlayerTest, FileAndReadErrorsAreShown) {
    const std::string missing = m_dir + "/none_20260309_07.mjp";
    EXPECT_EQ(CMjpPlayer::OpenFile(missing), -1);
    EXPECT_EQ(CMjpPlayer::GetFileSize(missing), -1);
    // Opening a folder fails like a missing file; each of the three failing calls, GetFileSize
    // included, shows the open message with its path.
    EXPECT_EQ(CMjpPlayer::OpenFile(m_dir), -1);  // a folder is no recording
    const std::string open = "File Open Error \n  path = ";
    EXPECT_EQ(Messages(), (std::vector<std::string>{open + missing, open + missing, open + m_dir}));

    // A read that fails: a descriptor of a folder.
    std::vector<std::uint8_t> buffer(kPictureLimit);
    Fd folder(m_dir);
    ASSERT_GE(folder.fd, 0);
    // Reading from a folder's descriptor fails; the message carries the path given and the errno
    // of the failed read.
    EXPECT_EQ(ReadOne(folder.fd, "x.mjp", buffer).result, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"ReadFile Unexpected Error \n  path = x.mjp \n  err code = 21"});

    Recording rec;
    rec.Add(Small(1), 1);
    const std::string path = rec.Write(m_dir);
    EXPECT_EQ(CMjpPlayer::GetFileSize(path), static_cast<std::int64_t>(rec.bytes.size()));
}

TEST_F(MjpPlayerTest, FrameTimeComesFromTheFileNameAndTheTimeWord) {
    // base is the local time of the hour that the file name below encodes; a frame's time is that
    // hour plus its seconds word.
    const std::int64_t base = LocalTime::Make(2026, 3, 9, 7, 0, 0).epoch;
    const struct {
        const char* path;
        std::uint32_t seconds;
        std::int64_t want;
    } cases[] = {
        {"/rec/cam1_20260309_07.mjp", 0, base},
        {"/rec/cam1_20260309_07.mjp", 61, base + 61},
        {"/rec/cam1_20260309_07.mjp", 3599, base + 3599},
        {"/rec/cam1_20260309_07.mjp", 3600, CMjpPlayer::kNoTime},
        {"/rec/cam1_20260309_07.mjp", CMjpPlayer::kNoSeconds, CMjpPlayer::kNoTime},
        {"20260309_23.mjp", 59, LocalTime::Make(2026, 3, 9, 23, 0, 59).epoch},
        {"/rec/cam.mjp", 5, CMjpPlayer::kNoTime},
        {"/rec/cam1_2026O309_07.mjp", 5, CMjpPlayer::kNoTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.seconds);
        EXPECT_EQ(CMjpPlayer::FrameTime(c.path, c.seconds), c.want);
    }
}

TEST(MjpPlayerSpeed, WaitAfterEachFrame) {
    // 1000 / PSPEED ms in whole 100 ms rounds; 11 is "Max".
    const int rounds[] = {10, 5, 3, 2, 2, 1, 1, 1, 1, 1, 0};
    for (int speed = 1; speed <= 11; ++speed) EXPECT_EQ(CMjpPlayer::SpeedWaitRounds(speed), rounds[speed - 1]) << speed;
    // Speed 0 gives the same wait as speed 1.
    EXPECT_EQ(CMjpPlayer::SpeedWaitRounds(0), 10);
}

// ---- the player on its thread -----------------------------------------------------------

namespace {

// The bar as the player sees it: records each drawn frame and the end, and runs a
// test's step after a given frame (on the player's thread, as a request written while
// that frame is on screen).
class RecordingOwner : public IPlayOwner {
public:
    struct Shown {
        std::int64_t position;
        std::uint32_t time;
        // flip is -1 when the screen held no picture as the frame was reported.
        int flip;
        std::string timeText;
    };

    // Records the frame under the lock. The step registered for this frame number (1-based,
    // counted after the push) runs after the lock is released, so the step never changes the
    // screen while m_mutex is held.
    void OnPlayPosition(int screen) override {
        const ScreenState& s = g_PlayViewSlot[static_cast<std::size_t>(screen)];
        const auto picture = s.Picture();
        std::function<void()> step;
        {
            std::lock_guard lock(m_mutex);
            m_shown.push_back({s.bytePosition.load(), picture ? picture->time : 0, picture ? picture->flip : -1,
                               picture ? picture->overlay.timeText : std::string()});
            if (auto it = m_steps.find(m_shown.size()); it != m_steps.end()) step = it->second;
        }
        if (step) step();
        m_changed.notify_all();
    }
    // Keeps the play state at the moment the end is reported, so tests can check which state the
    // loop left behind.
    void OnPlayEnded(int screen) override {
        std::lock_guard lock(m_mutex);
        m_ended.push_back(screen);
        m_endState = g_PlayViewSlot[static_cast<std::size_t>(screen)].playState.load();
        m_changed.notify_all();
    }

    // After the n-th drawn frame (1-based).
    void After(std::size_t n, std::function<void()> step) { m_steps[n] = std::move(step); }

    // The predicate is checked under m_mutex. Returns false if it does not hold within the limit,
    // 10 seconds by default.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, done);
    }
    bool WaitShown(std::size_t n) {
        return WaitFor([&] { return m_shown.size() >= n; });
    }
    bool WaitEnded() {
        return WaitFor([&] { return !m_ended.empty(); });
    }
    std::vector<Shown> ShownFrames() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<int> Ended() {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    int EndState() {
        std::lock_guard lock(m_mutex);
        return m_endState;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Shown> m_shown;
    std::vector<int> m_ended;
    // -1 until OnPlayEnded has run.
    int m_endState = -1;
    std::map<std::size_t, std::function<void()>> m_steps;
};

class PlayLoopTest : public MjpPlayerTest {
protected:
    // Clears every play screen and gives the screen a 320 × 240 picture area.
    void SetUp() override {
        MjpPlayerTest::SetUp();
        for (ScreenState& s : g_PlayViewSlot) s.Reset();
        Screen().SetPictureArea(320, 240);
    }
    // A test that left its thread running gets a stop request first, so the join cannot wait
    // forever.
    void TearDown() override {
        if (m_thread.joinable()) {
            PlayControl::Request(Screen(), PlayControl::kStop);
            m_thread.join();
        }
        for (ScreenState& s : g_PlayViewSlot) s.Reset();
        MjpPlayerTest::TearDown();
    }
    // Screen 3 is the one every test plays on, which is why the end is reported for screen 3.
    static ScreenState& Screen() { return g_PlayViewSlot[3]; }

    // As the bar's play command fills the screen, then the thread.
    void Start(const std::string& path) {
        // The screen is filled in full, with kStarting set last, before the thread starts, so the
        // thread never sees a half-set screen.
        Screen().SetFilePath(path);
        Screen().fileSize = CMjpPlayer::GetFileSize(path);
        Screen().bytePosition = 0;
        Screen().playState = PlayControl::kStarting;
        m_thread = std::thread([this] { PlayThreadProc(Screen(), &m_owner); });
    }
    void Join() { m_thread.join(); }

    // Index of the frame that ends at each shown position.
    std::vector<int> ShownIndexes(const Recording& rec) {
        std::vector<int> out;
        for (const auto& s : m_owner.ShownFrames()) {
            int index = -1;
            for (std::size_t i = 0; i < rec.frames.size(); ++i)
                if (rec.frames[i].end == s.position) index = static_cast<int>(i);
            out.push_back(index);
        }
        return out;
    }
    // Polls every 10 ms, up to 1000 times, which is about 10 seconds.
    bool WaitState(int state) {
        for (int i = 0; i < 1000; ++i) {
            if (Screen().playState.load() == state) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    RecordingOwner m_owner;
    std::thread m_thread;
};

}  // namespace

TEST_F(PlayLoopTest, PlaysToTheEndShowingEachFramesTimeAndTurnThenGoesIdle) {
    Recording rec;
    const std::uint32_t seconds[] = {0, 59, 3599, 3600, 1234};
    // Only frame 1 is flipped, so each shown frame must carry its own header's option.
    for (int i = 0; i < 5; ++i) rec.Add(Large(30 * i), seconds[i], i == 1 ? 1 : 0);
    const std::string path = rec.Write(m_dir);
    Start(path);
    Join();

    EXPECT_EQ(ShownIndexes(rec), (std::vector<int>{0, 1, 2, 3, 4}));
    const auto shown = m_owner.ShownFrames();
    const std::int64_t hour = LocalTime::Make(2026, 3, 9, 7, 0, 0).epoch;
    EXPECT_EQ(shown[0].time, static_cast<std::uint32_t>(hour));
    EXPECT_EQ(shown[0].timeText, "2026/3/9 07:00:00");
    EXPECT_EQ(shown[1].timeText, "2026/3/9 07:00:59");
    EXPECT_EQ(shown[2].timeText, "2026/3/9 07:59:59");
    EXPECT_EQ(shown[3].time, ScreenPicture::kNoTime);  // 3600 is no time within the hour
    EXPECT_EQ(shown[3].timeText, "");
    EXPECT_EQ(shown[4].timeText, "2026/3/9 07:20:34");
    EXPECT_EQ(shown[0].flip, 0);
    EXPECT_EQ(shown[1].flip, 1);
    EXPECT_EQ(shown[2].flip, 0);

    EXPECT_EQ(m_owner.Ended(), std::vector<int>{3});
    EXPECT_EQ(m_owner.EndState(), PlayControl::kIdle);
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
    // After the end the screen position goes back to 0 and the state to kIdle.
    EXPECT_EQ(Screen().bytePosition.load(), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PlayLoopTest, APictureWithAWrongSegmentLengthHidesNoFrameAfterIt) {
    Recording rec;
    // Frame 5's first segment claims 0xF000 bytes, reaching well into later frames; all 40 frames
    // must still be drawn in order.
    for (int i = 0; i < 40; ++i) rec.Add(i == 5 ? mjptest::WithFirstSegmentLength(Small(i), 0xF000) : Small(i), static_cast<std::uint32_t>(i));
    Start(rec.Write(m_dir));
    Join();
    std::vector<int> all(40);
    for (int i = 0; i < 40; ++i) all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ShownIndexes(rec), all);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PlayLoopTest, FtpUploadPlaysUnturned) {
    Recording rec(Recording::Style::Ftp, "up");
    for (int i = 0; i < 3; ++i) rec.Add(Large(i), static_cast<std::uint32_t>(i));
    Start(rec.Write(m_dir));
    Join();
    EXPECT_EQ(ShownIndexes(rec), (std::vector<int>{0, 1, 2}));
    for (const auto& s : m_owner.ShownFrames()) EXPECT_EQ(s.flip, 0);
}

TEST_F(PlayLoopTest, PauseStepAndSeekStayPausedSeekWhilePlayingPlaysOn) {
    Recording rec;
    for (int i = 0; i < 10; ++i) rec.Add(i % 3 ? Small(20 * i) : Large(20 * i), static_cast<std::uint32_t>(i), 0);
    // Pauses right after the first frame is drawn, as a request written while that frame is on
    // screen.
    m_owner.After(1, [] { PlayControl::Request(Screen(), PlayControl::kPaused); });
    Start(rec.Write(m_dir));

    ASSERT_TRUE(m_owner.WaitShown(1));
    ASSERT_TRUE(WaitState(PlayControl::kPaused));
    std::this_thread::sleep_for(250ms);  // paused: nothing more is drawn
    EXPECT_EQ(m_owner.ShownFrames().size(), 1u);

    // From frame 0: forward to 1, forward to 2, back to 1, back to 0, and back again stays on 0.
    // Each step draws one frame and returns to paused.
    const int steps[] = {PlayControl::kStepForward, PlayControl::kStepForward, PlayControl::kStepBack,
                         PlayControl::kStepBack, PlayControl::kStepBack};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(PlayControl::Request(Screen(), steps[i]));
        ASSERT_TRUE(m_owner.WaitShown(i + 2));
        ASSERT_TRUE(WaitState(PlayControl::kPaused)) << "paused again after the step";
    }
    // Seek into frame 6 while paused: frame 7, the first picture after it, and paused again.
    ASSERT_EQ(PlayControl::Seek(Screen(), rec.frames[6].start + 1), PlayControl::kSeekPaused);
    ASSERT_TRUE(m_owner.WaitShown(7));
    ASSERT_TRUE(WaitState(PlayControl::kPaused));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(m_owner.ShownFrames().size(), 7u);
    EXPECT_EQ(Screen().bytePosition.load(), rec.frames[7].end);
    // Resumed, then a seek while playing: playing goes on from the new place.
    m_owner.After(8, [&] { PlayControl::Seek(Screen(), rec.frames[3].start + 1); });
    ASSERT_TRUE(PlayControl::Resume(Screen()));
    Join();
    EXPECT_EQ(ShownIndexes(rec), (std::vector<int>{0, 1, 2, 1, 0, 0, 7, 8, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
}

TEST_F(PlayLoopTest, StopWhilePausedEndsAtOnce) {
    Recording rec;
    for (int i = 0; i < 5; ++i) rec.Add(Large(i), static_cast<std::uint32_t>(i));
    // Pauses after the second frame, so exactly two frames are drawn before the stop.
    m_owner.After(2, [] { PlayControl::Request(Screen(), PlayControl::kPaused); });
    Start(rec.Write(m_dir));
    ASSERT_TRUE(WaitState(PlayControl::kPaused));
    ASSERT_TRUE(PlayControl::Request(Screen(), PlayControl::kStop));
    ASSERT_TRUE(m_owner.WaitEnded());
    Join();
    EXPECT_EQ(m_owner.ShownFrames().size(), 2u);
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
    EXPECT_FALSE(PlayControl::Request(Screen(), PlayControl::kStop)) << "an idle screen takes no request";
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
}

// A stop written while the frame of a step is drawn, or before the thread has taken
// the screen, is not overwritten by the player's own state changes.
TEST_F(PlayLoopTest, RequestsWrittenMeanwhileAreKept) {
    Recording rec;
    for (int i = 0; i < 6; ++i) rec.Add(Small(i), static_cast<std::uint32_t>(i));
    const std::string path = rec.Write(m_dir);

    m_owner.After(1, [] { PlayControl::Request(Screen(), PlayControl::kPaused); });
    // The stop arrives while the step's frame, the second one, is drawn. Playback must end there
    // instead of going back to paused.
    m_owner.After(2, [] { PlayControl::Request(Screen(), PlayControl::kStop); });
    Start(path);
    ASSERT_TRUE(WaitState(PlayControl::kPaused));
    PlayControl::Request(Screen(), PlayControl::kStepForward);
    ASSERT_TRUE(m_owner.WaitEnded()) << "the stop during the step's frame ended playback";
    Join();
    EXPECT_EQ(m_owner.ShownFrames().size(), 2u);

    // Stopped before the player's thread runs: nothing is drawn.
    RecordingOwner early;
    // The thread procedure runs here on the test thread, after a stop has already been written
    // over kStarting.
    Screen().SetFilePath(path);
    Screen().fileSize = CMjpPlayer::GetFileSize(path);
    Screen().playState = PlayControl::kStarting;
    ASSERT_TRUE(PlayControl::Request(Screen(), PlayControl::kStop));
    PlayThreadProc(Screen(), &early);
    EXPECT_TRUE(early.ShownFrames().empty());
    // Even with nothing drawn, the end is reported once for screen 3.
    EXPECT_EQ(early.Ended(), std::vector<int>{3});
}

TEST_F(PlayLoopTest, DamagedRecordingPlaysUpToTheDamageAndStopsWithTheMessage) {
    Recording rec;
    for (int i = 0; i < 3; ++i) rec.Add(Large(i), static_cast<std::uint32_t>(i));
    // A picture that never ends within the buffer.
    Bytes broken = Large(9);
    broken.resize(broken.size() / 2);
    broken.insert(broken.end(), kPictureLimit, 0x11);
    rec.Add(broken, 3);
    rec.Add(Large(4), 4);
    Start(rec.Write(m_dir));
    Join();
    // Frames 0 to 2 play, the broken frame stops playback with the read error message, and frame 4
    // is never drawn.
    EXPECT_EQ(ShownIndexes(rec), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Messages(), std::vector<std::string>{Mb("画像データ取得のためのメモリが不足しています。\n設定値を確認してください。")});
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
    EXPECT_EQ(m_owner.Ended().size(), 1u);
}

TEST_F(PlayLoopTest, TruncatedRecordingPlaysItsWholeFramesAndEndsQuietly) {
    Recording rec;
    for (int i = 0; i < 4; ++i) rec.Add(Large(i), static_cast<std::uint32_t>(i));
    // Cuts the file 300 bytes into frame 3; the loop plays frames 0 to 2 and ends with no message.
    rec.bytes.resize(static_cast<std::size_t>(rec.frames[3].start + 300));
    Start(rec.Write(m_dir));
    Join();
    EXPECT_EQ(ShownIndexes(rec), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
}

TEST_F(PlayLoopTest, MissingFileGoesBackToIdleWithTheOpenMessage) {
    const std::string path = m_dir + "/gone_20260309_07.mjp";
    Screen().SetFilePath(path);
    Screen().playState = PlayControl::kStarting;
    // PlayLoop is called directly without a thread; 1 is its return value when the file cannot be
    // opened.
    CMjpPlayer player(&m_owner);
    EXPECT_EQ(player.PlayLoop(Screen()), 1);
    EXPECT_EQ(Screen().playState.load(), PlayControl::kIdle);
    EXPECT_EQ(m_owner.Ended(), std::vector<int>{3});
    EXPECT_EQ(Messages(), std::vector<std::string>{"File Open Error \n  path = " + path});
}

// ---- files written by the recording writers ------------------------------------------------

namespace {

struct Written {
    std::string path;
    std::vector<std::uint32_t> seconds;
    std::vector<int> options;
    // fileHeader and frameHeader give the header sizes for the file's style. The first picture
    // starts after the file header, and each later one starts a frame header after the previous
    // frame's end.
    std::vector<Bytes> jpegs;  // empty for frames the writer encoded itself
    std::size_t fileHeader = 0, frameHeader = 0;
};

}  // namespace

TEST_F(PlayLoopTest, FilesWrittenByTheRecordingWritersReadAndStep) {
    // Every writer below takes its time from this fake clock, which sets both the file's hour and
    // each frame's seconds word.
    FakeClock clock(LocalTime::Make(2026, 3, 9, 7, 0, 5));
    EventRecorder events;
    CAMSLOT slot;
    slot.SetName("cam1");
    const std::string home = testenv::MakeTempDir("written");
    std::vector<Written> files;

    // Continuous recording: frames as received, large, small, with a thumbnail, and
    // holding the part texts.
    {
        Written w{RecordHeader::FilePath(home, "cam1", Clock::Current().LocalNow()), {}, {}, {},
                  RecordHeader::kFileHeaderSize, RecordHeader::kFrameHeaderSize};
        const struct {
            int minute, second, flip;
            const Bytes& jpeg;
        } frames[] = {{0, 5, 0, Large(1)}, {0, 6, 1, Small(2)}, {10, 0, 0, Thumbnailed(3)},
                      {30, 30, 1, HoldingBoundary(0)}, {59, 59, 0, HoldingBoundary(3)}};
        for (const auto& f : frames) {
            clock.SetLocal(2026, 3, 9, 7, f.minute, f.second);
            // The seconds word is expected to be the minute and second within the hour, minute *
            // 60 + second, and the option is the flip passed in.
            ASSERT_EQ(CDiv::SaveJpeg(home, "", "cam1", f.jpeg.data(), f.jpeg.size(), f.flip, slot), 0);
            w.seconds.push_back(static_cast<std::uint32_t>(f.minute * 60 + f.second));
            w.options.push_back(f.flip);
            w.jpegs.push_back(f.jpeg);
        }
        files.push_back(w);
    }
    // Motion recording: a ring of decoded frames, encoded by the writer, turned.
    {
        clock.SetLocal(2026, 3, 9, 8, 20, 0);
        Written w{RecordHeader::FilePath(home, "cam1", Clock::Current().LocalNow()), {}, {}, {},
                  RecordHeader::kFileHeaderSize, RecordHeader::kFrameHeaderSize};
        FrameRing ring(4);
        // k % 3 gives ring entries 0 to 2 the seconds 57, 58 and 59; entry 3 is set next.
        for (int k = 0; k < 4; ++k) {
            ring[static_cast<std::size_t>(k)].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(96, 72));
            ring[static_cast<std::size_t>(k)].taken = LocalTime::Make(2026, 3, 9, 8, 19, 57 + k % 3);
        }
        // Ring index 3 is the newest; written oldest first from index 0.
        ring[3].taken = LocalTime::Make(2026, 3, 9, 8, 20, 0);
        ASSERT_EQ(CDiv::SaveJpegEx(home, "", "cam1", 3, 3, ring, 1, slot), 0);
        // Seconds within the hour: 19 × 60 + 57 = 1197 up to 20 × 60 = 1200, all with option 1.
        w.seconds = {19 * 60 + 57, 19 * 60 + 58, 19 * 60 + 59, 20 * 60};
        w.options = {1, 1, 1, 1};
        files.push_back(w);
    }
    // An FTP upload's file: the same headers without the option block, pictures holding
    // the part texts among them.
    {
        clock.SetLocal(2026, 3, 9, 9, 0, 0);
        const LocalTime hour = Clock::Current().LocalNow();
        Written w{RecordHeader::FilePath(home, "ftpuser", hour), {}, {}, {}, RecordHeader::kFileHeaderSizeNoOption,
                  RecordHeader::kFrameHeaderSizeNoOption};
        for (int i = 0; i < 4; ++i) {
            // Frame 0 is Large(10), frame 1 holds part-text kind 1, frame 2 holds kind 5, and
            // frame 3 is Small(13).
            const Bytes& jpeg = i == 1 ? HoldingBoundary(1) : i == 2 ? HoldingBoundary(5) : i % 2 ? Small(10 + i) : Large(10 + i);
            const auto word = static_cast<std::uint32_t>(i * 7);
            ASSERT_EQ(RecordFile::Append(w.path,
                                         [&](bool newFile, std::uint8_t* out) {
                                             // Each frame gets the header built for that upload
                                             // hour with time word i * 7 and no option block.
                                             return RecordHeader::Build(out, newFile, "ftpuser", hour, word, 0,
                                                                        RecordHeader::Block::WithoutOption);
                                         },
                                         jpeg.data(), jpeg.size()),
                      RecordFile::Result::Written);
            w.seconds.push_back(word);
            w.options.push_back(0);
            w.jpegs.push_back(jpeg);
        }
        files.push_back(w);
    }
    // None of the writers recorded an event.
    EXPECT_TRUE(events.Kinds().empty());

    std::vector<std::uint8_t> buffer(kPictureLimit);
    for (const Written& w : files) {
        SCOPED_TRACE(w.path);
        Fd f(w.path);
        ASSERT_GE(f.fd, 0);
        // Every frame, where the headers put it, with its time word and turn.
        std::vector<std::int64_t> ends;
        std::int64_t expectStart = static_cast<std::int64_t>(w.fileHeader);
        for (std::size_t i = 0; i < w.seconds.size(); ++i) {
            SCOPED_TRACE(i);
            const Read r = ReadOne(f.fd, w.path, buffer);
            ASSERT_GT(r.result, 0);
            EXPECT_EQ(r.start, expectStart);
            EXPECT_EQ(r.seconds, w.seconds[i]);
            EXPECT_EQ(r.option, w.options[i]);
            // Frames the test supplied must come back byte for byte; the writer's own encodings
            // only need to decode.
            if (!w.jpegs.empty()) EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.length)), w.jpegs[i]);
            else EXPECT_TRUE(CDiv::JpegToBmp(buffer.data(), r.length)) << "the writer's own encoding decodes";
            ends.push_back(r.result);
            // The next picture starts one frame header past this frame's end.
            expectStart = r.result + static_cast<std::int64_t>(w.frameHeader);
        }
        EXPECT_EQ(ReadOne(f.fd, w.path, buffer).result, 0);
        // The last frame ends at the end of the file, so the writers leave no trailing bytes.
        EXPECT_EQ(ends.back(), CMjpPlayer::GetFileSize(w.path));

        // One frame back and forward at the start, the middle and the end.
        ScreenState screen(ScreenState::Kind::Playback, 0);
        // The file size is taken as the last frame's end, which the check above has shown to be
        // equal.
        screen.fileSize = ends.back();
        const int n = static_cast<int>(ends.size());
        for (int k : {0, n / 2, n - 1})
            for (int request : {PlayControl::kStepBack, PlayControl::kStepForward}) {
                SCOPED_TRACE(testing::Message() << "frame " << k << " request " << request);
                screen.bytePosition = ends[static_cast<std::size_t>(k)];
                ::lseek(f.fd, ends[static_cast<std::size_t>(k)], SEEK_SET);
                CMjpPlayer::ApplySeek(f.fd, screen, request, buffer);
                const Read r = ReadOne(f.fd, w.path, buffer);
                const int want = request == PlayControl::kStepBack ? std::max(k - 1, 0) : (k + 1) % n;
                EXPECT_EQ(r.result, ends[static_cast<std::size_t>(want)]);
                EXPECT_EQ(r.seconds, w.seconds[static_cast<std::size_t>(want)]);
            }
    }

    // Played, the continuous recording shows each frame's time, turned as it was recorded.
    Start(files[0].path);
    Join();
    const auto shown = m_owner.ShownFrames();
    ASSERT_EQ(shown.size(), 5u);
    // Each text is the file's hour plus the frame's seconds word, as written with the fake clock
    // above.
    const char* times[] = {"2026/3/9 07:00:05", "2026/3/9 07:00:06", "2026/3/9 07:10:00", "2026/3/9 07:30:30",
                           "2026/3/9 07:59:59"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].timeText, times[i]);
        EXPECT_EQ(shown[i].flip, files[0].options[i]);
    }
    EXPECT_TRUE(Messages().empty());
}
