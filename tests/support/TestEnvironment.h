#pragma once
// Test helpers: a temporary program folder per test program, emptied before each test,
// file helpers and a settable clock.

#include "platform/Clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace testenv {

// Points KAVORN_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a fresh temporary folder
// of this run (removed at exit) and sets the time zone; every test main calls it first.
void Prepare();

// From now on every test starts with an empty program folder (only its log/ folder),
// whatever the tests before it left there; every test main calls it after gtest's
// initialisation.
void EmptyProgramFolderBeforeEachTest();

// The program folder of this test run (KAVORN_HOME), a fresh temporary folder.
const std::string& Home();

// A fresh empty folder below the run's temporary folder.
std::string MakeTempDir(const std::string& tag = "t");

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);
void RemoveTree(const std::string& path);

// Where the source tree's tools/ and the build's binaries are.
std::string SourceDir();
std::string BuildDir();

// Polls predicate until it holds (true) or timeout has passed (false).
template <class P>
bool WaitFor(P&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testenv

// A clock whose wall and steady times the test sets; injected while it lives.
class FakeClock : public Clock {
public:
    FakeClock();
    explicit FakeClock(const LocalTime& start);
    ~FakeClock() override;

    WallPoint WallNow() const override;
    SteadyPoint SteadyNow() const override;
    // Records the time asked for and moves the wall clock there, unless a failure is set.
    int SetWallTime(WallPoint when) override;

    void SetLocal(int year, int month, int day, int hour, int minute, int second);
    void SetWall(WallPoint when);
    void Advance(std::chrono::milliseconds step);  // both clocks

    int SetWallTimeCalls() const;
    WallPoint LastSetWallTime() const;
    // Later calls of SetWallTime fail with this error (0: they succeed again).
    void FailSetWallTime(int error);

private:
    mutable std::mutex m_mutex;
    WallPoint m_wall;
    SteadyPoint m_steady;
    WallPoint m_lastSet{};
    int m_setCalls = 0;
    int m_setError = 0;
};
