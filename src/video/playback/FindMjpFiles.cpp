/*
 * Collects the folder's entries into Entry records, sorts them, and only then appends them to the
 * three output vectors so those stay aligned by index. ParentFolder cuts a path at its last '/'.
 */
#include "video/playback/FindMjpFiles.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

struct Entry {
    std::string kind, name, path;
};

}  // namespace

bool FindMjpFiles(const std::string& folder, std::vector<std::string>& kinds, std::vector<std::string>& names,
                  std::vector<std::string>& paths) {
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::directory_iterator it(TextCodec::ToFsName(folder), error);
    if (error) return false;
    const std::string prefix = folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";
    std::vector<Entry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A failed step ends the listing, but whatever was found so far is still sorted, appended
        // and reported as success.
        if (error) break;
        const std::string fsName = it->path().filename().string();
        const std::string name = TextCodec::FromFsName(fsName);
        if (TextCodec::ToFsName(name) != fsName) continue;
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (name.front() != '.') entries.push_back({"1", name, prefix + name});
        } else if (name.size() >= 4 && name.ends_with(".mjp")) {
            entries.push_back({"0", name, prefix + name});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = TextCodec::CompareNoCase(a.name, b.name);
        // When CompareNoCase reports two names equal, the sort falls back to byte order so that it
        // is total, e.g. "A.mjp" comes before "a.mjp".
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (Entry& e : entries) {
        kinds.push_back(std::move(e.kind));
        names.push_back(std::move(e.name));
        paths.push_back(std::move(e.path));
    }
    return true;
}

bool ParentFolder(const std::string& folder, std::string& parent) {
    if (folder.size() < 4) return false;
    const std::size_t slash = folder.rfind('/');
    // For "/rec/cam1" the last '/' is at index 4, which gives "/rec". "/rec" itself yields false,
    // since its only '/' is at index 0.
    if (slash == std::string::npos || slash == 0) return false;
    parent = folder.substr(0, slash);
    return true;
}
