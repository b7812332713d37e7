/*
 * Keeps all of a test run's files in one temporary folder, made on first use by RunDir, with the
 * program folder, the XDG folders and every MakeTempDir folder below it. Prepare builds a
 * function-local static Setup that points the environment at these folders and removes the whole
 * tree at exit. The gtest listener installed by EmptyProgramFolderBeforeEachTest empties the
 * program folder before each test. FakeClock injects itself into Clock while it lives and guards
 * its times, call count and error with one mutex, so that threads of the code under test can read
 * it while the test sets it.
 */
#include "support/TestEnvironment.h"

#include "app/LogFile.h"
#include "app/SaveFailures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testenv {

namespace {
// Made once by mkdtemp on the first call, which fills the XXXXXX of the pattern in place. Every
// later call returns the same path. If mkdtemp fails, the function throws.
std::string& RunDir() {
    static std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "kavorn-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }();
    return dir;
}
}  // namespace

// Created once below the run folder; create_directories without an error code throws on failure.
const std::string& Home() {
    static std::string home = [] {
        std::string h = RunDir() + "/home";
        fs::create_directories(h);
        return h;
    }();
    return home;
}

// Each call makes a new folder: the tag "chrony" gives "<run folder>/chrony-" followed by six
// characters chosen by mkdtemp.
std::string MakeTempDir(const std::string& tag) {
    std::string pattern = RunDir() + "/" + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Binary mode keeps CR LF line ends as bytes, which the settings checks of the tests look for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates any earlier contents.
void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// symlink_status counts a dangling symbolic link as existing. An error gives a status that counts
// as absent.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Errors are swallowed, so a missing path is not a failure.
void RemoveTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Unset gives the current folder. An empty value is returned as it is.
std::string SourceDir() {
    const char* s = std::getenv("KAVORN_SOURCE_DIR");
    return s ? s : ".";
}

std::string BuildDir() {
    const char* s = std::getenv("KAVORN_BUILD_DIR");
    return s ? s : ".";
}

namespace {

// Sets up the environment before any test runs and removes the folder afterwards.
struct Setup {
    // A fixed time zone makes local-time results the same on every machine; tzset applies it at
    // once.
    Setup() {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
        ::setenv("KAVORN_HOME", Home().c_str(), 1);
        std::string config = RunDir() + "/config";
        std::string runtime = RunDir() + "/runtime";
        fs::create_directories(config);
        fs::create_directories(runtime);
        // The runtime folder is left readable and writable by its owner only (mode 0700).
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Runs at program exit. The keep variable leaves the files for inspection.
    ~Setup() {
        if (!std::getenv("KAVORN_KEEP_TEST_FILES")) RemoveTree(RunDir());
    }
};

}  // namespace

// Function-local static: the first call runs Setup, later calls do nothing, and its destructor
// runs at exit.
void Prepare() { static Setup setup; }

namespace {

class EmptyProgramFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::error_code ec;
        // Removes each entry but keeps Home itself. Errors are ignored, so a file that cannot be
        // removed stays.
        for (const fs::directory_entry& entry : fs::directory_iterator(Home(), ec)) fs::remove_all(entry.path(), ec);
        CreateLogFolder();
        SaveFailures::ClearAll();  // the files are new: a failure of theirs is told again
    }
};

}  // namespace

// gtest takes ownership of the listener it is given.
void EmptyProgramFolderBeforeEachTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyProgramFolder);
}

}  // namespace testenv

// Starts at a fixed local time, so that tests see the same date and hour on every run.
FakeClock::FakeClock() : FakeClock(LocalTime::Make(2026, 3, 9, 7, 5, 1)) {}

// The wall time comes from the LocalTime's epoch seconds. The steady time starts one hour past its
// zero point.
FakeClock::FakeClock(const LocalTime& start)
    : m_wall(std::chrono::system_clock::from_time_t(start.epoch)), m_steady(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)) {
    Clock::Inject(this);
}

// Clears the injection whatever was injected in between.
FakeClock::~FakeClock() { Clock::Inject(nullptr); }

Clock::WallPoint FakeClock::WallNow() const {
    std::lock_guard lock(m_mutex);
    return m_wall;
}

Clock::SteadyPoint FakeClock::SteadyNow() const {
    std::lock_guard lock(m_mutex);
    return m_steady;
}

// The call and the requested time are recorded even when a failure is set. A set error is returned
// and the wall time stays where it was.
int FakeClock::SetWallTime(WallPoint when) {
    std::lock_guard lock(m_mutex);
    ++m_setCalls;
    m_lastSet = when;
    if (m_setError != 0) return m_setError;
    m_wall = when;
    return 0;
}

int FakeClock::SetWallTimeCalls() const {
    std::lock_guard lock(m_mutex);
    return m_setCalls;
}

Clock::WallPoint FakeClock::LastSetWallTime() const {
    std::lock_guard lock(m_mutex);
    return m_lastSet;
}

void FakeClock::FailSetWallTime(int error) {
    std::lock_guard lock(m_mutex);
    m_setError = error;
}

// The local time is worked out before the lock is taken.
void FakeClock::SetLocal(int year, int month, int day, int hour, int minute, int second) {
    LocalTime t = LocalTime::Make(year, month, day, hour, minute, second);
    std::lock_guard lock(m_mutex);
    m_wall = std::chrono::system_clock::from_time_t(t.epoch);
}

void FakeClock::SetWall(WallPoint when) {
    std::lock_guard lock(m_mutex);
    m_wall = when;
}

// Moves both clocks by the same step, while SetWall and SetLocal move only the wall time.
void FakeClock::Advance(std::chrono::milliseconds step) {
    std::lock_guard lock(m_mutex);
    m_wall += step;
    m_steady += step;
}
