/*
 * Keeps one process-wide set of (writer, folder) pairs under a mutex. A failing writer logs once
 * per folder, and its next good write there clears the pair. Follow is the path for each frame's
 * result, and each of the other functions locks for its own single step.
 */
#include "video/recording/SaveErrorMarks.h"

#include "app/LogFile.h"
#include "platform/ErrorText.h"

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

void Follow(RecordFile::Result result, const std::string& writer, const std::string& directory, const Lines& lines,
            std::string_view refusal) {
    if (result == RecordFile::Result::Written) {
        Clear(writer, directory);
        return;
    }
    // A false from Mark means this pair has already failed, so nothing is logged. Without a log,
    // the mark is still set, so later failures stay silent.
    if (!Mark(writer, directory) || !theLog.Exists()) return;
    const bool open = result == RecordFile::Result::OpenFailed;
    std::string line(open ? lines.open : lines.write);
    line += " [" + writer + " / " + directory + "] ";
    if (!refusal.empty())
        line += refusal;
    else
        line += ErrorText(open ? RecordFile::LastOpenError() : RecordFile::LastWriteError());
    theLog->Write(line);
}

}  // namespace SaveErrorMarks
