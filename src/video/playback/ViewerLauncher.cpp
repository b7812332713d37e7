/*
 * Starts the viewer with posix_spawn and keeps its process id under m_mutex. A wait thread sees
 * the exit without collecting it, then collects it and clears the id under the same mutex.
 * StopViewer signals only while holding that mutex, so the id it kills has not been collected or
 * reused. StartViewer joins the previous wait thread before starting another viewer.
 */
#include "video/playback/ViewerLauncher.h"

#include "app/UserNotices.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawn so the viewer inherits the program's environment.
extern char** environ;

// Only forgets the id; it neither stops a viewer nor joins a wait thread.
void CViewerLauncher::InitViewer() {
    std::lock_guard lock(m_mutex);
    m_process = 0;
}

std::string CViewerLauncher::ProgramPath() { return ProgramDir::FsJoin(kProgramName); }

bool CViewerLauncher::Running() const {
    std::lock_guard lock(m_mutex);
    return m_process != 0;
}

int CViewerLauncher::StartViewer() {
    // Running reads m_process under the mutex, so this is 1 while a viewer is alive.
    if (Running()) return 1;
    // The id may be cleared while the wait thread is still returning, and assigning over a
    // joinable m_wait would end the program.
    if (m_wait.joinable()) m_wait.join();  // the last viewer has ended

    const std::string path = ProgramPath();
    // argv[0] is the viewer's full path.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program ignores SIGPIPE and may block signals; the viewer starts clean.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An empty mask unblocks every signal in the child, and SIGPIPE is put back to its default
    // action.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // No file actions are given, so the child inherits every descriptor not marked close-on-exec.
    const int error = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number directly rather than through errno.
    if (error != 0) {
        UserNotices().PostMessageBox(Mb("モジュールが見つかりません。"), NoticeIcon::Error);
        return 1;
    }
    {
        std::lock_guard lock(m_mutex);
        m_process = pid;
    }
    // The thread captures this; the destructor's StopViewer joins it before the object goes.
    m_wait = std::thread([this, pid] { ViewerWaitThread(pid); });
    return 0;
}

void CViewerLauncher::ViewerWaitThread(pid_t pid) {
    // Waits without collecting, so that the process id stays valid for StopViewer.
    siginfo_t info{};
    // Only EINTR repeats the wait; any other failure goes on to waitpid at once.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // Collection and clearing happen under the lock, so a StopViewer holding it sees either the
    // live process or 0.
    std::lock_guard lock(m_mutex);
    waitpid(pid, nullptr, 0);
    m_process = 0;
}

void CViewerLauncher::StopViewer() {
    {
        std::lock_guard lock(m_mutex);
        // SIGKILL cannot be caught, so the wait thread sees the exit promptly.
        if (m_process != 0) kill(m_process, SIGKILL);
    }
    // Joined after the lock is released, because the wait thread needs the lock to finish.
    if (m_wait.joinable()) m_wait.join();
}
