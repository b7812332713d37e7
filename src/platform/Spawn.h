#pragma once
// Starting programs without a shell: an absolute path and an argument vector, each
// argument handed to the program as it is. Children get /dev/null as input, no
// descriptor of ours beyond the standard three, default signal handling and an empty
// signal mask. ChildReaper collects the exit of children nobody waits for.

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Spawn {

// The program to start for a file-system path: an absolute path as it is; a bare
// name through PATH; another relative path below baseDir. Empty when the result is
// no executable regular file.
std::string FindProgram(const std::string& program, const std::string& baseDir);

// Starts path with argv (argv[0] included); the child's id, or -1 with errno set.
pid_t Start(const std::string& path, const std::vector<std::string>& argv);

}  // namespace Spawn

class ChildReaper {
public:
    void Add(pid_t pid);
    // Collects the children that have ended; the number still running.
    std::size_t ReapFinished();

private:
    std::mutex m_mutex;
    std::vector<pid_t> m_children;
};
