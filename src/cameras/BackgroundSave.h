#pragma once
// A save that runs on a thread of its own, so that whoever asks for it never waits for
// the disk. Requests that come while a save waits to run are that one save; a request
// that comes while a save runs is one more save after it. The thread starts with the
// first request and ends with the object, after the save still asked for.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundSave {
public:
    explicit BackgroundSave(std::function<void()> save);
    ~BackgroundSave();
    BackgroundSave(const BackgroundSave&) = delete;
    BackgroundSave& operator=(const BackgroundSave&) = delete;

    // Returns at once.
    void Request();
    // Waits until the saves asked for so far have run.
    void Finish();
    // The same, giving up at the deadline; false when they have not run by then (a disk
    // that does not answer), and the object must then not go while its save runs.
    bool Finish(std::chrono::steady_clock::time_point deadline);

private:
    void Run();

    const std::function<void()> m_save;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pending = false;
    bool m_running = false;
    bool m_ending = false;
    std::thread m_thread;
};
