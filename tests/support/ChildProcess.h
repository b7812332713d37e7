#pragma once
// A program run by a test: its standard output and error as lines, its exit status,
// and an end by SIGTERM (then SIGKILL) when the test lets go of it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    // argv[0] is looked up in PATH. Its standard input is a pipe that Close closes.
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    int Pid() const { return m_pid; }

    // The first line (so far or within the time-out) that the predicate accepts.
    std::optional<std::string> WaitLine(const std::function<bool(const std::string&)>& accept,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> Lines() const;
    std::string Output() const;  // every line, each ended by '\n'

    // The exit status once the program has ended within the time-out (with all its output read).
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes the program's standard input.
    void CloseInput();

private:
    void ReadLoop(int fd);

    int m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_status;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_outputEnded = false;
};
