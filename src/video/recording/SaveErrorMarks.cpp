#include "video/recording/SaveErrorMarks.h"

#include <mutex>
#include <set>
#include <utility>

namespace SaveErrorMarks {

namespace {

// Only marks that are set are kept: an entry lives while its folder keeps failing.
std::mutex g_mutex;
std::set<std::pair<std::string, std::string>> g_marks;

}  // namespace

bool Mark(const std::string& writer, const std::string& directory) {
    const std::lock_guard lock(g_mutex);
    return g_marks.emplace(writer, directory).second;
}

void Clear(const std::string& writer, const std::string& directory) {
    const std::lock_guard lock(g_mutex);
    g_marks.erase({writer, directory});
}

bool IsMarked(const std::string& writer, const std::string& directory) {
    const std::lock_guard lock(g_mutex);
    return g_marks.contains({writer, directory});
}

void ClearAll() {
    const std::lock_guard lock(g_mutex);
    g_marks.clear();
}

}  // namespace SaveErrorMarks
