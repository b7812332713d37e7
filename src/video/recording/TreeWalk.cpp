/*
 * Walks a folder tree depth first through directory descriptors. Walk opens the root, and
 * WalkFolder reads each folder, hands regular files to the callback with that folder's descriptor,
 * and recurses into sub-folders opened relative to their parent. One path string is shared down
 * the recursion and cut back after each sub-folder.
 */
#include "video/recording/TreeWalk.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TreeWalk {

namespace {

unsigned char EntryType(int folderFd, const dirent* entry) {
    // When readdir reports no type, fstatat without following links decides. A link or any other
    // kind of entry comes back as DT_UNKNOWN and is skipped.
    if (entry->d_type != DT_UNKNOWN) return entry->d_type;
    struct stat st{};
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    return DT_UNKNOWN;
}

// Takes ownership of fd. false when the walk is to end.
bool WalkFolder(int fd, std::string& path, int depth, const Options& options, const FileFn& onFile) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return true;
    }
    bool go = true;
    while (go) {
        if (options.stop.stop_requested()) {
            go = false;
            break;
        }
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const unsigned char type = EntryType(::dirfd(dir), entry);
        if (type == DT_REG) {
            go = onFile(::dirfd(dir), path, name);
        } else if (type == DT_DIR && options.recursive && depth < kMaxDepth) {
            if (options.skipDotFolders && name[0] == '.') continue;
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            const std::size_t length = path.size();
            // With the root "/" this gives "/x", not "//x".
            if (path != "/") path += '/';
            path += name;
            go = WalkFolder(sub, path, depth + 1, options, onFile);
            path.resize(length);
        }
    }
    ::closedir(dir);
    // A false from the callback, or a stop, passes up so that every enclosing folder's loop ends
    // too.
    return go;
}

}  // namespace

bool Walk(const std::string& fsRoot, const Options& options, const FileFn& onFile) {
    if (fsRoot.empty()) return false;
    const int fd = ::open(fsRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string path = fsRoot;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    WalkFolder(fd, path, 0, options, onFile);
    return true;
}

}  // namespace TreeWalk
