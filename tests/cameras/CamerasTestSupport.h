/*
 * Gives the data-file tests a fixture that empties the program folder but keeps its log, and that
 * fixes the clock. It adds helpers that read, write and check files there by bare name, and
 * builders that turn strings and records into the bytes a data file holds. A test writes hand-made
 * bytes with Write, loads them through a store, and then checks the result with Read and with
 * counts from LogLinesWith. The sample builders give each index its own field values, so records
 * can be told apart after a round trip.
 */
#pragma once
// Shared pieces of the data-file tests: a clean program folder with the clock in 2026,
// sample records and hand-made file bytes.

#include "app/LogFile.h"
#include "app/SaveFailures.h"
#include "cameras/Camera.h"
#include "cameras/Cgi.h"
#include "cameras/DelCamera.h"
#include "cameras/MapData.h"
#include "cameras/NCamera.h"
#include "cameras/PreSet.h"
#include "platform/Archive.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class DataFileTest : public ::testing::Test {
protected:
    // gtest runs this once per test, and the looping tests call it again before each case. The log
    // folder is kept, so the month's log keeps growing across cases; that is why callers compare
    // LogLinesWith against a count taken first.
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(testenv::Home()))
            if (entry.path().filename() != "log") std::filesystem::remove_all(entry.path());
        // Clears the recorded save failures, so a failure told in an earlier case does not carry
        // into this one.
        SaveFailures::ClearAll();
    }

    // All four file helpers go through HomeFile, so they share one idea of where a bare name
    // lives.
    static std::string HomeFile(const std::string& name) { return ProgramDir::FsJoin(name); }
    static std::string Read(const std::string& name) { return testenv::ReadFile(HomeFile(name)); }
    static void Write(const std::string& name, const std::string& bytes) { testenv::WriteFile(HomeFile(name), bytes); }
    static bool Exists(const std::string& name) { return testenv::FileExists(HomeFile(name)); }

    // Lines of this month's application log that contain text.
    static int LogLinesWith(const std::string& text) {
        // The log file is picked by the clock's local time, so with the fixed clock every call
        // reads the same month's file.
        std::string log = testenv::ReadFile(theLog->FilePath(Clock::Current().LocalNow()));
        int n = 0;
        // This counts occurrences, not lines. Searching again from at + 1 means a line that holds
        // the text twice counts twice, and overlapping matches count too.
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // With the time fixed, the year part of every backup name is known in advance.
    FakeClock m_clock{LocalTime::Make(2026, 3, 15, 10, 0, 0)};
};

inline std::string StringBytes(std::string_view text) {
    // Encodes text the way the archive stores a string, which is how file headers are written.
    CArchive ar = CArchive::Storing();
    ar.WriteString(text);
    return ar.Bytes();
}

// A record as the current layout writes it, with the last dropInts integers cut off
// (the fields that older versions lack).
template <class Record>
std::string RecordBytes(Record record, int dropInts = 0) {
    CArchive ar = CArchive::Storing();
    record.Serialize(ar);
    std::string bytes = ar.Bytes();
    // Each dropped integer is taken as 4 bytes off the end, so dropInts = 2 removes the last 8
    // bytes. This matches an older layout only when the cut fields are trailing 4-byte integers.
    bytes.resize(bytes.size() - 4 * static_cast<std::size_t>(dropInts));
    return bytes;
}

// Name, address, number, screen and password are derived from i, so two samples differ in several
// fields.
inline CNCamera SampleNCamera(int i) {
    CNCamera c;
    c.name = Mb("カメラ") + std::to_string(i);
    c.address = "192.0.2." + std::to_string(10 + i);
    c.number = i;
    c.port = 8080;
    c.displayRate = 5;
    c.status = 0x10;
    c.notify = 0x101;
    c.user = "admin";
    c.password = "pw" + std::to_string(i);
    c.homeDir = "/srv/rec";
    c.model = 3;
    c.screen = i;
    c.recordRate = 2;
    c.recordMode = 1;
    c.preSeconds = 3;
    c.postSeconds = 4;
    c.sensitivity = 50;
    c.schedule.enabled = 1;
    c.schedule.count = 2;
    c.schedule.weekdays[1] = 0x3E;
    c.schedule.endHour[1] = 18;
    c.flip = 1;
    c.eventAction = 1;
    return c;
}

inline CCamera SampleCamera(int i) {
    CCamera c;
    c.name = "cam" + std::to_string(i);
    c.device = "USB Video";
    c.number = 20 + i;
    c.recordMode = 2;
    c.displayRate = 10;
    c.reserved1 = 1;
    c.reserved2 = 0x10;
    c.homeDir = "/srv/rec";
    c.resolution = 1;
    c.schedule.count = 1;
    c.schedule.flags[0] = 3;
    c.eventAction = 1;
    return c;
}

inline CPreSet SamplePreSet(const std::string& name) {
    CPreSet p;
    p.name = name;
    for (int z = 0; z < CPreSet::kAreas; ++z) {
        // Areas alternate between undefined and defined, with right edges 0, 40, 80 and so on, so
        // a shifted or dropped area shows up.
        p.defined[z] = z % 2;
        p.right[z] = 40 * z;
        p.preset[z] = -1;
    }
    p.runTime = 3;
    p.sound = 1;
    return p;
}

inline CDelCamera SampleDelCamera(int i) {
    CDelCamera d;
    d.number = i;
    d.name = "gone" + std::to_string(i);
    d.address = "192.0.2.99";
    return d;
}

inline CMapData SampleMapData(int i) {
    CMapData m;
    m.mapName = Mb("一階");
    m.mapPicture = "/srv/maps/floor1.jpg";
    // x goes negative as i grows (i = 2 gives -10), which exercises signed values.
    m.x = -5 * i;
    m.y = 7;
    m.iconPicture = "/srv/img/cam.png";
    m.label = "icon" + std::to_string(i);
    return m;
}
