#pragma once
// Runs tools/fake_camera.py as a child process on loopback and follows what it
// reports: its port, the connections it accepted and the exact request bytes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeCamera {
public:
    // Arguments of fake_camera.py, e.g. {"--behaviour", "silent"}.
    explicit FakeCamera(std::vector<std::string> args = {});
    ~FakeCamera();
    FakeCamera(const FakeCamera&) = delete;
    FakeCamera& operator=(const FakeCamera&) = delete;

    std::uint16_t Port() const { return m_port; }
    int Connections() const;
    std::vector<std::string> Requests() const;
    // How the clients of long replies closed: "read-all" or "unread", one per connection.
    std::vector<std::string> Ends() const;

    bool WaitConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitEnds(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    void ReadLoop();

    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::uint16_t m_port = 0;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_connections = 0;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_ends;
    bool m_ended = false;
};

// The application log's text so far (this month's file).
std::string ApplicationLogText();
// How many lines of the application log contain text.
int CountLogLines(const std::string& text);
