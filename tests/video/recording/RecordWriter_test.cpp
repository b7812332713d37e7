#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/Div.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/JpegCheck.h"
#include "video/JpegFixtures.h"
#include "video/slots/CamSlot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using std::string;

string Be(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

string Header(bool newFile, std::string_view name, const LocalTime& t, std::uint32_t word, std::uint32_t option,
              RecordHeader::Block block = RecordHeader::Block::WithOption) {
    std::uint8_t out[RecordHeader::kBufferSize] = {};
    const std::size_t n = RecordHeader::Build(out, newFile, name, t, word, option, block);
    return string(reinterpret_cast<char*>(out), n);
}

// A tiny stand-in picture; the continuous writer stores the bytes as received.
string FakeJpeg(char fill, std::size_t size = 40) {
    string j = "\xFF\xD8" + string(size - 4, fill) + "\xFF\xD9";
    return j;
}

const std::uint8_t* U8(const string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

struct RecordWriter : ::testing::Test {
    FakeClock clock{LocalTime::Make(2026, 3, 9, 13, 25, 7)};
    EventRecorder events;
    CAMSLOT slot;
    string home = testenv::MakeTempDir("home");
    string mirror = testenv::MakeTempDir("mirror");

    void SetUp() override {
        SaveErrorMarks::ClearAll();
        slot.SetName("cam1");
        slot.config.address = {192, 168, 0, 5};
        slot.config.modelName = "BB-HCM311";
        slot.config.eventFlag = 1;
        g_Settings.JPEGQUA = 80;
        PublishSettings();
    }
    int Save(const string& h, const string& m, const string& name, const string& jpeg, int flip = 0) {
        return CDiv::SaveJpeg(h, m, name, U8(jpeg), jpeg.size(), flip, slot);
    }
    static string File(const string& dir, const string& name, int hour, int day = 9) {
        return dir + "/" + name + "_202603" + (day < 10 ? "0" : "") + std::to_string(day) + "_" + (hour < 10 ? "0" : "") +
               std::to_string(hour) + ".mjp";
    }
};

}  // namespace

// The headers byte for byte, for the name lengths, hours and flips that matter.
TEST(RecordHeader, GoldenBytes) {
    const string version("\x00\x00\x01\x01", 4);
    struct Case {
        string name;
        int hour, minute, second, flip;
        string nameField, start, end;
    } cases[] = {
        {"", 0, 0, 0, 0, string(15, ' '), "20260309000000", "20260309010000"},
        {"cam1", 13, 25, 7, 1, "cam1           ", "20260309130000", "20260309140000"},
        {"abcdefghijklmno", 23, 59, 59, 0, "abcdefghijklmno", "20260309230000", "20260309240000"},
        {"abcdefghijklmnopqrst", 13, 0, 1, 1, "abcdefghijklmno", "20260309130000", "20260309140000"},
        // 14 single bytes and a double-byte character across the 15th: cut before it.
        {"abcdefghijklmn" + Mb("カ"), 13, 0, 1, 0, "abcdefghijklmn ", "20260309130000", "20260309140000"},
        {Mb("玄関カメラ") + "12345", 13, 0, 1, 0, Mb("玄関カメラ") + "12345", "20260309130000", "20260309140000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalTime t = LocalTime::Make(2026, 3, 9, c.hour, c.minute, c.second);
        const std::uint32_t word = static_cast<std::uint32_t>(c.minute * 60 + c.second);
        ASSERT_EQ(RecordHeader::TimeWord(t), word);
        const string fileHeader = c.nameField + version + c.start + c.end + "--mytimestamp\r" + Be(word) + Be(word) +
                                  "--option\r" + Be(c.flip) + "--myboundary";
        ASSERT_EQ(fileHeader.size(), 94u);
        EXPECT_EQ(Header(true, c.name, t, word, c.flip), fileHeader);
        const string frameHeader = "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r" + Be(word) + Be(word) +
                                   "--option\r" + Be(c.flip) + "--myboundary\rContent-type: image/jpeg\r\r";
        ASSERT_EQ(frameHeader.size(), 114u);
        EXPECT_EQ(Header(false, c.name, t, word, c.flip), frameHeader);

        // FTP uploads: the same without the option block.
        const string ftpFile =
            c.nameField + version + c.start + c.end + "--mytimestamp\r" + Be(word) + Be(word) + "--myboundary";
        const string ftpFrame = "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r" + Be(word) + Be(word) +
                                "--myboundary\rContent-type: image/jpeg\r\r";
        EXPECT_EQ(Header(true, c.name, t, word, 1, RecordHeader::Block::WithoutOption), ftpFile);
        EXPECT_EQ(Header(false, c.name, t, word, 1, RecordHeader::Block::WithoutOption), ftpFrame);
        EXPECT_EQ(ftpFile.size(), RecordHeader::kFileHeaderSizeNoOption);
        EXPECT_EQ(ftpFrame.size(), RecordHeader::kFrameHeaderSizeNoOption);
    }
}

TEST(RecordHeader, FileNameOfTheHour) {
    EXPECT_EQ(RecordHeader::FileName("cam1", LocalTime::Make(2026, 1, 5, 7, 0, 0)), "cam1_20260105_07.mjp");
}

TEST_F(RecordWriter, ContinuousFramesGoToBothFoldersAndParse) {
    const string a = FakeJpeg('a'), b = FakeJpeg('b', 64);
    EXPECT_EQ(Save(home, mirror, "cam1", a, 1), 0);
    clock.Advance(std::chrono::seconds(2));
    EXPECT_EQ(Save(home, mirror, "cam1", b, 1), 0);
    for (const string& dir : {home, mirror}) {
        const string data = testenv::ReadFile(File(dir, "cam1", 13));
        ASSERT_EQ(data.size(), 94 + a.size() + 114 + b.size());
        const mjp::File f = mjp::Parse(data);
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.name, "cam1           ");
        EXPECT_EQ(f.start, "20260309130000");
        EXPECT_EQ(f.end, "20260309140000");
        ASSERT_EQ(f.frames.size(), 2u);
        EXPECT_EQ(f.frames[0].time, 25u * 60 + 7);
        EXPECT_EQ(f.frames[1].time, 25u * 60 + 9);
        EXPECT_EQ(f.frames[1].time2, f.frames[1].time);
        EXPECT_EQ(f.frames[0].option, 1u);
        EXPECT_EQ(f.frames[0].jpeg, a);
        EXPECT_EQ(f.frames[1].jpeg, b);
    }
    EXPECT_TRUE(events.Kinds().empty());
}

TEST_F(RecordWriter, OneFolderOnlyAndNone) {
    const string a = FakeJpeg('a');
    EXPECT_EQ(Save("", mirror, "cam1", a), 0);
    EXPECT_TRUE(testenv::FileExists(File(mirror, "cam1", 13)));
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_EQ(Save(home, "", "cam2", a), 0);
    EXPECT_TRUE(testenv::FileExists(File(home, "cam2", 13)));
    EXPECT_FALSE(testenv::FileExists(File(mirror, "cam2", 13)));

    const int before = CountLogLines("CDiv: jpeg save directory not found (home and mirror)");
    EXPECT_EQ(Save("", "", "cam1", a), 1);
    EXPECT_EQ(Save("", "", "cam1", a), 1);
    EXPECT_EQ(CountLogLines("CDiv: jpeg save directory not found (home and mirror)"), before + 2);
    EXPECT_EQ(slot.recordingError, 0);
    EXPECT_TRUE(events.Kinds().empty());
}

TEST_F(RecordWriter, HourTwentyThreeAndANewHourFile) {
    clock.SetLocal(2026, 3, 9, 23, 59, 59);
    const string a = FakeJpeg('a');
    ASSERT_EQ(Save(home, "", "cam1", a), 0);
    clock.Advance(std::chrono::seconds(2));  // 00:00:01 of the next day
    ASSERT_EQ(Save(home, "", "cam1", a), 0);
    const mjp::File late = mjp::Parse(testenv::ReadFile(File(home, "cam1", 23)));
    EXPECT_EQ(late.end, "20260309240000");
    EXPECT_EQ(late.frames.at(0).time, 3599u);
    const mjp::File next = mjp::Parse(testenv::ReadFile(File(home, "cam1", 0, 10)));
    EXPECT_EQ(next.start, "20260310000000");
    EXPECT_EQ(next.end, "20260310010000");
    ASSERT_EQ(next.frames.size(), 1u);
    EXPECT_EQ(next.frames[0].time, 1u);
}

TEST_F(RecordWriter, LongNameIsWholeInTheFileName) {
    const string name = "abcdefghijklmnopqrstu";
    ASSERT_EQ(Save(home, "", name, FakeJpeg('a')), 0);
    const mjp::File f = mjp::Parse(testenv::ReadFile(File(home, name, 13)));
    EXPECT_EQ(f.name, "abcdefghijklmno");
    const string kana = Mb("カメラ");
    ASSERT_EQ(Save(home, "", kana, FakeJpeg('a')), 0);
    EXPECT_TRUE(testenv::FileExists(home + "/" + TextCodec::ToFsName(kana) + "_20260309_13.mjp"));
}

TEST_F(RecordWriter, OutsideTheScheduleNothingIsTouched) {
    slot.config.schedule.enabled = 1;
    slot.config.schedule.count = 1;
    slot.config.schedule.flags[0] = 2;  // a time window only
    slot.config.schedule.startHour[0] = 1;
    slot.config.schedule.endHour[0] = 2;
    slot.recordingError = 1;
    EXPECT_EQ(Save(home, mirror, "cam1", FakeJpeg('a')), 2);
    FrameRing ring(3);
    ring[0].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(16, 16));
    EXPECT_EQ(CDiv::SaveJpegEx(home, mirror, "cam1", 0, 1, ring, 0, slot), 2);
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_TRUE(std::filesystem::is_empty(mirror));
    EXPECT_EQ(slot.recordingError, 1);
    EXPECT_TRUE(events.Kinds().empty());
}

// The writer keeps the hour's file open from frame to frame; a file removed, replaced
// or moved away meanwhile still gets no further frame: the next one goes into the file
// the path names then, as its first frame.
TEST_F(RecordWriter, AFileRemovedOrReplacedMeanwhileGetsNoFurtherFrames) {
    const string path = File(home, "cam1", 13);
    const auto framesOf = [](const string& p) {
        const mjp::File f = mjp::Parse(testenv::ReadFile(p));
        EXPECT_EQ(f.error, "") << p;
        std::vector<string> jpegs;
        for (const auto& fr : f.frames) jpegs.push_back(fr.jpeg);
        return jpegs;
    };
    const string a = FakeJpeg('a'), b = FakeJpeg('b'), c = FakeJpeg('c'), d = FakeJpeg('d');
    ASSERT_EQ(Save(home, "", "cam1", a), 0);
    ASSERT_EQ(Save(home, "", "cam1", a), 0);
    EXPECT_EQ(framesOf(path), (std::vector<string>{a, a}));

    std::filesystem::remove(path);
    ASSERT_EQ(Save(home, "", "cam1", b), 0);
    EXPECT_EQ(framesOf(path), std::vector<string>{b});

    testenv::WriteFile(path + ".new", "");
    std::filesystem::rename(path + ".new", path);  // replaced by an empty file
    ASSERT_EQ(Save(home, "", "cam1", c), 0);
    EXPECT_EQ(framesOf(path), std::vector<string>{c});

    std::filesystem::rename(path, path + ".old");
    ASSERT_EQ(Save(home, "", "cam1", d), 0);
    EXPECT_EQ(framesOf(path), std::vector<string>{d});
    EXPECT_EQ(framesOf(path + ".old"), std::vector<string>{c});
    EXPECT_TRUE(events.Kinds().empty());
}

// A home folder whose parent is a regular file cannot be opened, even by root; the
// mirror still works. The open error is logged once, event 4 comes once, event 3
// with the first good write.
TEST_F(RecordWriter, OpenFailureThenRecoveryRaisesFourThenThree) {
    const string blocker = testenv::MakeTempDir("blocker") + "/plain";
    testenv::WriteFile(blocker, "x");
    const string badHome = blocker + "/rec";
    const string line = "CDiv: jpeg save file open error (home)";
    const int before = CountLogLines(line);
    const string a = FakeJpeg('a');
    EXPECT_EQ(Save(badHome, mirror, "cam1", a), 0);  // the mirror file opened
    EXPECT_EQ(Save(badHome, mirror, "cam1", a), 0);
    EXPECT_EQ(Save(badHome, "", "cam1", a), 1);      // nothing opened
    EXPECT_EQ(CountLogLines(line), before + 1);
    EXPECT_EQ(slot.recordingError, 1);
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});

    EXPECT_EQ(Save(home, mirror, "cam1", a), 0);
    EXPECT_EQ(slot.recordingError, 0);
    EXPECT_EQ(events.Kinds(), (std::vector<int>{kEventRecordingError, kEventRecordingRestored}));
    const auto e = events.Events();
    EXPECT_EQ(e[0].name, "cam1");
    EXPECT_EQ(e[0].address, "192.168.00.05");
    EXPECT_EQ(e[0].cameraText, "BB-HCM311");
    EXPECT_EQ(e[0].notifyFlag, 1);
    EXPECT_EQ(e[0].cameraType, 0);
    EXPECT_TRUE(e[0].picture.empty());

    // The mark is the folder's: a good write elsewhere leaves the failing folder told.
    EXPECT_EQ(Save(badHome, mirror, "cam1", a), 0);
    EXPECT_EQ(CountLogLines(line), before + 1);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(File(mirror, "cam1", 13))).frames.size(), 4u);
}

// One camera's unwritable folder is told once while other cameras record, and again
// only after that camera has written there.
TEST_F(RecordWriter, AnOpenErrorIsToldOncePerCameraAndFolderWhileOthersRecord) {
    const string blocker = testenv::MakeTempDir("blocker") + "/plain";
    testenv::WriteFile(blocker, "x");
    const string badHome = blocker + "/rec";
    const string line = "CDiv: jpeg save file open error (home)";
    const int before = CountLogLines(line);
    CAMSLOT other;
    other.SetName("cam2");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Save(badHome, mirror, "cam1", FakeJpeg('a')), 0);
        EXPECT_EQ(CDiv::SaveJpeg(home, mirror, "cam2", U8(FakeJpeg('b')), FakeJpeg('b').size(), 0, other), 0);
    }
    EXPECT_EQ(CountLogLines(line), before + 1);
    EXPECT_EQ(CDiv::SaveJpeg(badHome, "", "cam2", U8(FakeJpeg('b')), FakeJpeg('b').size(), 0, other), 1);
    EXPECT_EQ(CountLogLines(line), before + 2);  // another camera's failure is its own

    std::filesystem::remove(blocker);
    std::filesystem::create_directories(badHome);
    EXPECT_EQ(Save(badHome, mirror, "cam1", FakeJpeg('a')), 0);  // written: the mark goes
    std::filesystem::remove_all(blocker);
    testenv::WriteFile(blocker, "x");
    EXPECT_EQ(Save(badHome, mirror, "cam1", FakeJpeg('a')), 0);
    EXPECT_EQ(CountLogLines(line), before + 3);
}

// The open error's line names the camera and the folder and tells why, for both network
// writers and every way a folder fails: missing, under a plain file, or refused for a
// name that would leave it.
TEST_F(RecordWriter, AnOpenErrorNamesTheCameraTheFolderAndTheReason) {
    const string blocker = testenv::MakeTempDir("blocker") + "/plain";
    testenv::WriteFile(blocker, "x");
    const auto continuous = [this](const string& h, const string& name) { return Save(h, "", name, FakeJpeg('a')); };
    const auto ring = [this](const string& h, const string& name) {
        FrameRing frames(2);
        frames[0].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(16, 16));
        frames[0].taken = Clock::Current().LocalNow();
        return CDiv::SaveJpegEx(h, "", name, 0, 0, frames, 0, slot);
    };
    struct Case {
        const char* name;
        string home, camera, reason;
    } cases[] = {
        {"missing", home + "/gone", "cam1", "No such file or directory"},
        {"under a plain file", blocker + "/rec", "cam1", "Not a directory"},
        {"a name that leaves the folder", home, "../cam1", "camera name not usable as a file name"},
    };
    const std::function<int(const string&, const string&)> writers[] = {continuous, ring};
    for (const auto& write : writers)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SaveErrorMarks::ClearAll();
            const string line = "CDiv: jpeg save file open error (home) [" + c.camera + " / " + c.home + "] " + c.reason;
            const int before = CountLogLines(line);
            for (int i = 0; i < 3; ++i) write(c.home, c.camera);
            EXPECT_EQ(CountLogLines(line), before + 1);
        }
}

// A recording file that is a link to /dev/full: the open works and the write falls
// short, which is a failed write.
TEST_F(RecordWriter, ShortWriteRaisesFour) {
    ASSERT_EQ(::symlink("/dev/full", File(home, "cam1", 13).c_str()), 0);
    EXPECT_EQ(Save(home, "", "cam1", FakeJpeg('a')), 0);
    EXPECT_EQ(slot.recordingError, 1);
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});

    FrameRing ring(2);
    ring[0].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(16, 16));
    ring[0].taken = Clock::Current().LocalNow();
    EXPECT_EQ(CDiv::SaveJpegEx(home, "", "cam1", 0, 0, ring, 0, slot), 0);
    EXPECT_TRUE(SaveErrorMarks::IsMarked("cam1", home));  // its next open failure stays unlogged
    EXPECT_EQ(events.Kinds().size(), 1u);  // still failing: no new event
}

// A full disk (the hour's file a link to /dev/full, whose writes fail with ENOSPC):
// the continuous and the ring writer alike log the write error once per camera and
// folder while it lasts, naming both; again once the camera has written there and it
// fails anew. Another camera's failure in the same folder is its own.
TEST_F(RecordWriter, AWriteErrorIsLoggedOncePerCameraAndFolder) {
    const auto continuous = [this](const string& h, const string& m, const string& name, CAMSLOT& s) {
        const string jpeg = FakeJpeg('a');
        return CDiv::SaveJpeg(h, m, name, U8(jpeg), jpeg.size(), 0, s);
    };
    const auto ring = [](const string& h, const string& m, const string& name, CAMSLOT& s) {
        FrameRing frames(2);
        frames[0].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(16, 16));
        frames[0].taken = Clock::Current().LocalNow();
        return CDiv::SaveJpegEx(h, m, name, 0, 0, frames, 0, s);
    };
    const std::function<int(const string&, const string&, const string&, CAMSLOT&)> writers[] = {continuous, ring};
    for (const auto& write : writers) {
        SaveErrorMarks::ClearAll();
        const string h = testenv::MakeTempDir("full"), m = testenv::MakeTempDir("fine");
        CAMSLOT other;
        other.SetName("cam2");
        const auto fill = [&](const string& name) {
            std::filesystem::remove(File(h, name, 13));
            ASSERT_EQ(::symlink("/dev/full", File(h, name, 13).c_str()), 0);
        };
        const string line1 = "CDiv: jpeg save file write error (home) [cam1 / " + h + "] No space left on device";
        const string line2 = "CDiv: jpeg save file write error (home) [cam2 / " + h + "] No space left on device";
        const string anyLine = "CDiv: jpeg save file write error";
        const int before = CountLogLines(anyLine);

        fill("cam1");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(write(h, m, "cam1", slot), 0);
        EXPECT_EQ(CountLogLines(line1), 1);
        EXPECT_EQ(CountLogLines(anyLine), before + 1);
        EXPECT_EQ(mjp::Parse(testenv::ReadFile(File(m, "cam1", 13))).frames.size(), 5u);

        fill("cam2");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(write(h, m, "cam2", other), 0);
        EXPECT_EQ(CountLogLines(line2), 1);
        EXPECT_EQ(write(h, m, "cam1", slot), 0);
        EXPECT_EQ(CountLogLines(line1), 1);

        std::filesystem::remove(File(h, "cam1", 13));  // room again: cam1 writes there
        EXPECT_EQ(write(h, m, "cam1", slot), 0);
        EXPECT_EQ(mjp::Parse(testenv::ReadFile(File(h, "cam1", 13))).frames.size(), 1u);
        EXPECT_EQ(CountLogLines(line1), 1);
        fill("cam1");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(write(h, m, "cam1", slot), 0);
        EXPECT_EQ(CountLogLines(line1), 2);
        EXPECT_EQ(CountLogLines(line2), 1);
        EXPECT_EQ(CountLogLines(anyLine), before + 3);
    }
}

// A full disk (the file size limit stands in for it, in a child process): the open
// works and the write falls short. A file that held nothing is removed, not left
// empty, by either writer kind; a file that held frames is cut back to them.
TEST_F(RecordWriter, AFullDiskLeavesNoEmptyFileAndNoPartialFrame) {
    const string fresh = home + "/fresh_20260309_13.mjp";
    const string upload = home + "/upload_20260309_13.mjp";
    const string kept = home + "/kept_20260309_13.mjp";
    const string before(100, 'k');
    testenv::WriteFile(kept, before);
    const string frame(4000, 'f');
    const RecordFile::HeaderBuilder header = [](bool, std::uint8_t* out) {
        out[0] = 'h';
        return std::size_t{1};
    };
    // The child's exit code has a bit for each check that failed.
    const auto writeOnAFullDisk = [&] {
        const rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        int failed = 0;
        if (RecordFile::Append(fresh, header, U8(frame), frame.size()) != RecordFile::Result::WriteFailed) failed |= 1;
        if (std::filesystem::exists(fresh)) failed |= 2;
        RecordFile::Locked file;
        if (!file.Open(upload) || file.Write(U8("h"), 1, U8(frame), frame.size())) failed |= 4;
        file.Close();
        if (std::filesystem::exists(upload)) failed |= 8;
        if (RecordFile::Append(kept, header, U8(frame), frame.size()) != RecordFile::Result::WriteFailed) failed |= 16;
        if (testenv::ReadFile(kept) != before) failed |= 32;
        std::_Exit(failed);
    };
    EXPECT_EXIT(writeOnAFullDisk(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RecordWriter, UnsafeNameIsAnOpenFailure) {
    EXPECT_EQ(Save(home, "", "../escape", FakeJpeg('a')), 1);
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_FALSE(testenv::FileExists(std::filesystem::path(home).parent_path().string() + "/escape_20260309_13.mjp"));
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});
}

// Ring frames are written oldest first with the time they were decoded at, each into
// the file of its own hour; every written entry is freed.
TEST_F(RecordWriter, RingFramesGoToTheirOwnHour) {
    const int n = 3;
    FrameRing ring(n + 2);
    const LocalTime times[] = {LocalTime::Make(2026, 3, 9, 13, 59, 57), LocalTime::Make(2026, 3, 9, 13, 59, 58),
                               LocalTime::Make(2026, 3, 9, 14, 0, 0)};
    // Ring index 1 is the newest; the oldest sits at 2, entry 3 holds nothing.
    const int order[] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        ring[static_cast<std::size_t>(order[k])].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(32, 16 + 8 * k));
        ring[static_cast<std::size_t>(order[k])].taken = times[k];
    }
    clock.SetLocal(2026, 3, 9, 14, 0, 1);
    ASSERT_EQ(CDiv::SaveJpegEx(home, mirror, "cam1", 1, n, ring, 1, slot), 0);
    for (const RingFrame& e : ring) EXPECT_FALSE(e.bitmap);
    for (const string& dir : {home, mirror}) {
        const mjp::File h13 = mjp::Parse(testenv::ReadFile(File(dir, "cam1", 13)));
        ASSERT_EQ(h13.error, "");
        EXPECT_EQ(h13.start, "20260309130000");
        ASSERT_EQ(h13.frames.size(), 2u);
        EXPECT_EQ(h13.frames[0].time, 3597u);
        EXPECT_EQ(h13.frames[1].time, 3598u);
        EXPECT_EQ(h13.frames[0].option, 1u);
        const mjp::File h14 = mjp::Parse(testenv::ReadFile(File(dir, "cam1", 14)));
        ASSERT_EQ(h14.frames.size(), 1u);
        EXPECT_EQ(h14.start, "20260309140000");
        EXPECT_EQ(h14.frames[0].time, 0u);
        int w = 0, h = 0;
        ASSERT_TRUE(jpegcheck::Decodes(U8(h14.frames[0].jpeg), h14.frames[0].jpeg.size(), &w, &h));
        EXPECT_EQ(h, 32);  // the newest frame came last
    }
    EXPECT_TRUE(events.Kinds().empty());
}

TEST_F(RecordWriter, RingWithoutPreEventFramesWritesTheCurrentOneAndFreesBoth) {
    FrameRing ring(2);
    ring[0].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(16, 16));
    ring[1].bitmap = jpegtest::ToBitmap(jpegtest::Pattern(24, 16));
    ring[1].taken = ring[0].taken = Clock::Current().LocalNow();
    ASSERT_EQ(CDiv::SaveJpegEx(home, "", "cam1", 1, 0, ring, 0, slot), 0);
    const mjp::File f = mjp::Parse(testenv::ReadFile(File(home, "cam1", 13)));
    ASSERT_EQ(f.frames.size(), 1u);
    int w = 0;
    ASSERT_TRUE(jpegcheck::Decodes(U8(f.frames[0].jpeg), f.frames[0].jpeg.size(), &w));
    EXPECT_EQ(w, 24);
    EXPECT_FALSE(ring[0].bitmap);
    EXPECT_FALSE(ring[1].bitmap);
    EXPECT_EQ(CDiv::SaveJpegEx("", "", "cam1", 0, 0, ring, 0, slot), 1);
}

// Two writers on one file (two cameras of one name, or a camera and an FTP account):
// whole frames, one file header.
TEST_F(RecordWriter, ConcurrentWritersNeverInterleave) {
    constexpr int kFrames = 200;
    auto writer = [&](char fill, std::size_t size) {
        CAMSLOT own;
        own.SetName("cam1");
        const string jpeg = FakeJpeg(fill, size);
        for (int i = 0; i < kFrames; ++i) CDiv::SaveJpeg(home, "", "cam1", U8(jpeg), jpeg.size(), 0, own);
    };
    std::thread t1(writer, 'a', 30000), t2(writer, 'b', 50000);
    t1.join();
    t2.join();
    const mjp::File f = mjp::Parse(testenv::ReadFile(File(home, "cam1", 13)));
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.frames.size(), 2u * kFrames);
    for (const auto& fr : f.frames) EXPECT_TRUE(fr.jpeg == FakeJpeg('a', 30000) || fr.jpeg == FakeJpeg('b', 50000));
}
