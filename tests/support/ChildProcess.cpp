/*
 * Runs a program with its standard input on one pipe and its standard output and error together on
 * another, and collects that output as lines. A reader thread splits the output into lines, stores
 * them under m_mutex and signals m_changed. WaitLine and WaitExit sleep on m_changed, so WaitExit
 * can also wait until the reader has seen the end of the output. The destructor closes the input,
 * waits for the program, sends SIGTERM and then SIGKILL if it has not ended, and joins the reader
 * last.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> cargv;
    // The pointers stay valid through posix_spawnp because argv is owned by this constructor.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int in[2], out[2];
    // When a pipe cannot be made, m_pid stays -1, so Started() is false and the destructor only
    // closes and joins what exists.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but a dup2 target is not, so the child keeps only descriptors
    // 0, 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Error and output share one pipe, so their lines interleave in the order the child wrote
    // them.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    m_pid = pid;
    m_stdin = in[1];
    m_reader = std::thread([this, fd = out[0]] { ReadLoop(fd); });
}

ChildProcess::~ChildProcess() {
    // Closing the input first lets a child that reads until end of input end on its own; the zero
    // time-out only checks, so a child that has already ended gets no signal.
    CloseInput();
    if (m_pid > 0 && !WaitExit(std::chrono::milliseconds(0))) {
        ::kill(m_pid, SIGTERM);
        if (!WaitExit(std::chrono::seconds(3))) {
            ::kill(m_pid, SIGKILL);
            WaitExit(std::chrono::seconds(10));
        }
    }
    if (m_reader.joinable()) m_reader.join();
}

// Keeps an unfinished line in pending until its '\n' arrives. For example, the chunk "ab\ncd"
// stores "ab" and keeps "cd", which is stored without a newline at end of file.
void ChildProcess::ReadLoop(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file and a read error both end the loop.
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(pending.substr(0, eol));
            pending.erase(0, eol + 1);
            m_changed.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(m_mutex);
    if (!pending.empty()) m_lines.push_back(pending);
    m_outputEnded = true;
    m_changed.notify_all();
}

std::optional<std::string> ChildProcess::WaitLine(const std::function<bool(const std::string&)>& accept,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Counting from 0 checks lines stored before the call as well, and lines are never consumed,
    // so two calls with the same predicate return the same line.
    std::size_t seen = 0;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (; seen < m_lines.size(); ++seen)
            if (accept(m_lines[seen])) return m_lines[seen];
        // After the output has ended, no more lines can come, so it does not wait; the last scan
        // covers lines added while it slept.
        if (m_outputEnded || m_changed.wait_until(lock, end) == std::cv_status::timeout) {
            for (; seen < m_lines.size(); ++seen)
                if (accept(m_lines[seen])) return m_lines[seen];
            return std::nullopt;
        }
    }
}

std::vector<std::string> ChildProcess::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::string ChildProcess::Output() const {
    std::string text;
    // Every line gets a '\n', including an unterminated last line.
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    // A reaped child cannot be waited for again, so the cached status is returned; a program that
    // never started gives nullopt.
    if (m_status || m_pid <= 0) return m_status;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // For example, exit(3) gives 3, and an end by SIGTERM (15) gives 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Its last lines may still be on their way through the pipe.
            std::unique_lock lock(m_mutex);
            // Waiting up to 5 s for the reader's end of file makes Lines() after WaitExit include
            // the last output.
            m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_outputEnded; });
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        // With WNOHANG, waitpid does not block, so it polls every 5 ms; a zero time-out checks
        // once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::CloseInput() {
    if (m_stdin >= 0) ::close(m_stdin);
    // With -1, later calls, including the destructor's, close nothing.
    m_stdin = -1;
}
