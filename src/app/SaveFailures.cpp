/*
 * Keeps a set of the files whose save failure has already been told, and a per-thread box that
 * collects the first failure while ForCallersBox runs a save. Failed always records the detail
 * into an active box, but logs and posts only for a file not yet in the set. Saved takes a file
 * out of the set again. The set is shared across threads under g_mutex, while the box pointer is
 * thread_local.
 */
#include "app/SaveFailures.h"

#include "app/LogFile.h"
#include "app/UserNotices.h"
#include "platform/ErrorText.h"

#include <mutex>
#include <set>
#include <utility>

namespace SaveFailures {

namespace {

// The files whose failure was told; a file leaves with its next good save.
std::mutex g_mutex;
// Keyed by the file-system path passed to Failed and Saved, so both must name a file the same way.
std::set<std::string> g_told;

// The detail of the first failure while a command's save runs on this thread.
struct CallersBox {
    std::optional<std::string> detail;
};
// Null when no ForCallersBox is running on this thread; a nested call points it at its own box.
thread_local CallersBox* t_callersBox = nullptr;

}  // namespace

void Saved(const std::string& fsPath) {
    const std::lock_guard lock(g_mutex);
    g_told.erase(fsPath);
}

bool Failed(const std::string& fsPath, std::string_view reason, const std::string& logLine, const std::string& boxText,
            const std::string& detailPath) {
    const std::string detail = FailureDetail(detailPath.empty() ? fsPath : detailPath, reason);
    CallersBox* callers = t_callersBox;
    // Only the first failure is kept, even when it comes from a file already told.
    if (callers && !callers->detail) callers->detail = detail;
    {
        const std::lock_guard lock(g_mutex);
        // insert returns false for a file told before, so a repeat failure is neither logged nor
        // shown.
        if (!g_told.insert(fsPath).second) return false;
    }
    if (!logLine.empty() && theLog.Exists()) theLog->Write(logLine + detail);
    // With a caller's box active, the box is left to the caller, though the file is still marked
    // told.
    if (!boxText.empty() && !callers) UserNotices().PostMessageBox(boxText + detail, NoticeIcon::Error);
    return true;
}

std::optional<std::string> ForCallersBox(const std::function<bool()>& save) {
    CallersBox box;
    struct Scope {
        CallersBox* outer;
        ~Scope() { t_callersBox = outer; }
    } scope{std::exchange(t_callersBox, &box)};
    if (save()) return std::nullopt;
    return box.detail.value_or(std::string());
}

void ClearAll() {
    const std::lock_guard lock(g_mutex);
    g_told.clear();
}

}  // namespace SaveFailures
