/*
 * Resolves a program name to an executable file and starts it with posix_spawn, with the child's
 * input, descriptors and signal state set up before exec. The path that FindProgram returns is the
 * kind Start takes. ChildReaper keeps the ids of started children under a mutex and collects those
 * that have ended, without blocking.
 */
#include "platform/Spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Both checks are needed because access with X_OK alone also succeeds for a searchable directory.
bool IsExecutableFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

namespace Spawn {

std::string FindProgram(const std::string& program, const std::string& baseDir) {
    if (program.empty()) return {};
    if (program.front() == '/') return IsExecutableFile(program) ? program : std::string();
    // A relative path that contains a slash is taken below baseDir and is not searched in PATH.
    // For example, "bin/tool" with baseDir "/opt/app" becomes "/opt/app/bin/tool".
    if (program.find('/') != std::string::npos) {
        const std::string path = baseDir + "/" + program;
        return IsExecutableFile(path) ? path : std::string();
    }
    const char* env = std::getenv("PATH");
    const std::string dirs = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets the entry after the last colon be tried. For example, "/a::b" yields "/a", ""
    // and "b". The empty entry and the relative one are skipped, so the current directory is never
    // searched.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            const std::string path = dir + "/" + program;
            if (IsExecutableFile(path)) return path;
        }
        start = end + 1;
    }
    return {};
}

pid_t Start(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The const_cast only fits posix_spawn's char* signature. The pointers stay valid because argv
    // outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child's descriptor 0 is reopened on /dev/null, so it cannot read our input. Descriptors
    // 1 and 2 stay inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Every descriptor from 3 upward is closed in the child, whether or not it carries
    // close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // These signals are reset to their default action in the child. Without this, a signal ignored
    // here, such as SIGPIPE, would stay ignored across exec.
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno. It is copied into errno so
    // the caller sees -1 with errno, like other calls. Both attribute objects are destroyed on
    // either path.
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

}  // namespace Spawn

void ChildReaper::Add(pid_t pid) {
    std::lock_guard lock(m_mutex);
    m_children.push_back(pid);
}

// Each child is polled with WNOHANG, so the call never blocks. A child is dropped when waitpid
// returns its id (it ended and is now reaped) or fails with ECHILD (it is not our child any more).
// A child that returns 0 stays in the list.
std::size_t ChildReaper::ReapFinished() {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
    return m_children.size();
}
