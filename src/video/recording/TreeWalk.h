#pragma once
// Walks a folder tree through descriptors and never follows a symbolic link below the
// root: sub-folders are opened with O_NOFOLLOW relative to their parent, so a folder
// swapped for a link while the walk runs is not entered. Only regular files are
// handed out, with the descriptor of their folder for unlinkat().

#include <functional>
#include <stop_token>
#include <string>

namespace TreeWalk {

struct Options {
    bool recursive = true;
    bool skipDotFolders = false;  // sub-folders whose names begin with '.'
    std::stop_token stop;         // ends the walk between entries
};

// Depth below the root that is walked; deeper folders are left out.
constexpr int kMaxDepth = 64;

// folder: the file-system path of the file's folder, without a trailing '/'.
// Returning false ends the walk.
using FileFn = std::function<bool(int folderFd, const std::string& folder, const char* name)>;

// false when the root cannot be opened as a folder.
bool Walk(const std::string& fsRoot, const Options& options, const FileFn& onFile);

}  // namespace TreeWalk
