/*
 * Starts the fake camera script with a Python interpreter and reads its standard output as a line
 * protocol. A reader thread turns PORT, CONNECT, REQUEST and END lines into the port, a connection
 * count, decoded request bytes and end kinds, all under m_mutex, and wakes the waiters on
 * m_changed. The constructor blocks until the port is known, or kills the script and throws. The
 * destructor closes the script's input, gives it 2 s to exit, then kills it and joins the reader.
 */
#include "support/FakeCamera.h"

#include "app/LogFile.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Turns each pair of hex digits into one byte, for example "0a" into byte 10; an odd last digit is
// ignored, and std::stoi throws on a pair that is not hex.
std::string HexDecode(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace

FakeCamera::FakeCamera(std::vector<std::string> args) {
    const char* python = std::getenv("KAVORN_PYTHON");
    const char* tools = std::getenv("KAVORN_TOOLS_DIR");
    // The environment variables choose the interpreter (if set and non-empty) and the tools
    // folder; otherwise python3 is looked up in PATH and "tools" is relative to the working
    // directory.
    std::vector<std::string> argv = {python && *python ? python : "python3",
                                     std::string(tools ? tools : "tools") + "/fake_camera.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Only output is redirected, so the script's error messages go to the test's own error stream
    // and never mix with the protocol lines.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start the fake camera");
    m_pid = pid;
    m_stdin = in[1];
    m_stdout = out[0];
    // The reader must run before the wait, because it is the reader that sets m_port.
    m_reader = std::thread([this] { ReadLoop(); });
    std::unique_lock lock(m_mutex);
    // This fails after 60 s without a PORT line, or as soon as the output ends without one.
    // Because a throwing constructor runs no destructor, the cleanup happens here.
    if (!m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_port != 0 || m_ended; }) || m_port == 0) {
        lock.unlock();
        ::kill(m_pid, SIGKILL);  // the reader ends with the process's output
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reader.join();
        ::close(m_stdin);
        ::close(m_stdout);
        throw std::runtime_error("the fake camera did not start");
    }
}

FakeCamera::~FakeCamera() {
    ::close(m_stdin);
    int status = 0;
    // 200 polls at 10 ms give the script up to 2 s to exit after end of input before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        ::usleep(10000);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    // The reader ends only once the script's output is closed, so it is joined after the process
    // is reaped.
    m_reader.join();
    ::close(m_stdout);
}

void FakeCamera::ReadLoop() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            std::lock_guard lock(m_mutex);
            // The port is the decimal number after "PORT ", cast to 16 bits.
            if (line.starts_with("PORT ")) m_port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
            else if (line.starts_with("CONNECT ")) ++m_connections;
            else if (line.starts_with("REQUEST ")) m_requests.push_back(HexDecode(line.substr(8)));
            else if (line.starts_with("END ")) m_ends.push_back(line.substr(4));
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    // m_ended lets the constructor's wait stop when the script exits before it reports a port.
    m_ended = true;
    m_changed.notify_all();
}

int FakeCamera::Connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::vector<std::string> FakeCamera::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeCamera::Ends() const {
    std::lock_guard lock(m_mutex);
    return m_ends;
}

bool FakeCamera::WaitEnds(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // Like the other waits, this returns true at once when the count has already been reached.
    return m_changed.wait_for(lock, timeout, [&] { return static_cast<int>(m_ends.size()) >= count; });
}

bool FakeCamera::WaitConnections(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_connections >= count; });
}

bool FakeCamera::WaitRequests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return static_cast<int>(m_requests.size()) >= count; });
}

std::string ApplicationLogText() { return testenv::ReadFile(theLog->FilePath(Clock::Current().LocalNow())); }

int CountLogLines(const std::string& text) {
    const std::string log = ApplicationLogText();
    int n = 0;
    // Advancing past each match counts non-overlapping occurrences: "aa" in "aaa" counts 1.
    for (std::size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + text.size())) ++n;
    return n;
}
