/*
 * Turns SIGTERM and SIGINT into a flag and a byte on a self-pipe. The handler does only atomic
 * stores and write, and the event loop wakes on the pipe's read end. TerminationPipe creates the
 * pipe once and installs the handler for both signals.
 */
#include "platform/ProcessSignals.h"

#include "platform/StopDeadline.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_terminated{false};

void OnTerminate(int) {
    g_terminated.store(true);
    StopDeadline::Begin();  // the stop's time counts from the signal, however busy the loop is
    if (g_pipe[1] >= 0) {
        char byte = 1;
        // The pipe is non-blocking, so when it is full the handler does not block; the result is
        // ignored because the flag is already set.
        [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
}

}  // namespace

namespace ProcessSignals {

void IgnoreSigpipe() {
    struct sigaction sa{};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

int TerminationPipe() {
    // Later calls return the read end that already exists.
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa{};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts resume.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    return g_pipe[0];
}

bool TerminationRequested() { return g_terminated.load(); }

}  // namespace ProcessSignals
