/*
 * Finds recording files under the configured home and mirror folders, turns each into a row with
 * its hour and camera, filters and sorts the rows, and derives the date range and camera names the
 * search uses. Folders drops folders that another entry already covers, so the walk meets each
 * file once. List keeps only names whose folder and file name survive the round trip to CP932 and
 * back. Summarize and HourEntries then work on the rows List returns.
 */
#include "video/recording/RecordingList.h"

#include "app/Settings.h"
#include "app/Share.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/recording/RecordingName.h"
#include "video/recording/TreeWalk.h"

#include <algorithm>
#include <set>

namespace RecordingList {

namespace {

std::string WithoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Case-insensitive order first, so that names differing only in case stay apart.
bool NameBefore(const std::string& a, const std::string& b) {
    // "Cam" and "cam" compare equal without case, so byte order decides and "Cam" comes first.
    const int c = TextCodec::CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
}

bool RowBefore(const RecordingRow& a, const RecordingRow& b) {
    // Rows go by hour, then camera name, then path, so the same camera's files in two folders stay
    // in a fixed order.
    if (a.hour != b.hour) return a.hour < b.hour;
    if (a.camera != b.camera) return NameBefore(a.camera, b.camera);
    return a.path < b.path;
}

// CP932 text of a file-system name; false when CP932 cannot carry it. ASCII is both.
bool FsToCp932(std::string_view fsName, std::string& out) {
    // Pure ASCII is the same in both encodings, so it skips the conversion.
    if (std::all_of(fsName.begin(), fsName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(fsName);
        return true;
    }
    out = TextCodec::FromFsName(fsName);
    // Only a name that converts back to exactly the same bytes is accepted.
    return TextCodec::ToFsName(out) == fsName;
}

bool Passes(const RecordingFilter& f, const RecordingRow& row) {
    // The camera name is only compared when the date filter is on as well.
    if (!f.byDate) return true;
    // Both ends of the hour range are included.
    if (row.hour < f.first || row.hour > f.last) return false;
    return !f.byName || row.camera == f.camera;
}

}  // namespace

std::string HourText(int year, int month, int day, int hour) {
    return StrFormat(Mb("%d年%02d月%02d日 %02d時").c_str(), year, month, day, hour);
}

std::string HourText(std::time_t hour) {
    const LocalTime t = LocalTime::FromEpoch(hour);
    return HourText(t.year, t.month, t.day, t.hour);
}

std::vector<std::string> Folders(const SettingsBlock& s) {
    std::vector<std::string> all;
    // Only non-empty absolute folders are listed; relative ones are left out.
    for (const std::string* f : {&s.HOMED, &s.HOMED2, &s.HOMED3, &s.MIRRORD, &s.MIRRORD2, &s.MIRRORD3})
        if (!f->empty() && f->front() == '/') all.push_back(WithoutTrailingSlashes(*f));
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < all.size(); ++i) {
        bool walkedElsewhere = false;
        for (std::size_t j = 0; j < all.size() && !walkedElsewhere; ++j) {
            if (j == i || !IsUnderRoot(all[j], all[i])) continue;
            // A folder inside another one, or a repeat of one that comes earlier.
            walkedElsewhere = all[j] != all[i] || j < i;
        }
        if (!walkedElsewhere) folders.push_back(all[i]);
    }
    return folders;
}

std::vector<RecordingRow> List(const std::vector<std::string>& folders, const RecordingFilter& filter,
                               std::stop_token stop, std::atomic<int>* found) {
    std::vector<RecordingRow> rows;
    TreeWalk::Options options;
    options.skipDotFolders = true;
    options.stop = stop;
    // The folder's CP932 text is converted only when the walk moves to another folder, not for
    // every file.
    std::string fsFolder, folder;  // the last folder met and its CP932 text
    bool folderShown = false;
    LocalHourCache hours;
    for (const std::string& root : folders) {
        TreeWalk::Walk(TextCodec::ToFsName(root), options, [&](int, const std::string& walked, const char* fsName) {
            const std::optional<RecordingName> parsed = ParseRecordingName(fsName);
            if (!parsed) return true;
            // A name that CP932 cannot carry could not be opened by its shown path.
            std::string name;
            // Checked before the counter, so such files are not counted as found.
            if (!FsToCp932(fsName, name)) return true;
            if (walked != fsFolder) {
                fsFolder = walked;
                folderShown = FsToCp932(walked, folder);
            }
            if (!folderShown) return true;
            RecordingRow row;
            row.year = parsed->year;
            row.month = parsed->month;
            row.day = parsed->day;
            row.hourOfDay = parsed->hour;
            row.hour = hours.Epoch(row.year, row.month, row.day, row.hourOfDay);
            // For a name in the form FileName builds, the 16 bytes cut off are "_YYYYMMDD_HH.mjp",
            // so "cam1_YYYYMMDD_HH.mjp" gives "cam1".
            row.camera = name.substr(0, name.size() - 16);
            // Counted before the filter, so the counter shows every recording found, not only the
            // ones listed.
            if (found) found->fetch_add(1, std::memory_order_relaxed);
            if (!Passes(filter, row)) return true;
            // The separator is left out after the root, so no "//" appears in the path.
            row.path = folder + (folder == "/" ? "" : "/") + name;
            row.fileName = std::move(name);
            rows.push_back(std::move(row));
            return true;
        });
    }
    // The walk gives the files in folder order; sorting once at the end gives the listed order.
    std::sort(rows.begin(), rows.end(), RowBefore);
    return rows;
}

Summary Summarize(const std::vector<RecordingRow>& rows, std::time_t now) {
    const LocalTime today = LocalTime::FromEpoch(now);
    Summary s;
    // The range starts at today's midnight, so it takes in today even when there are no rows.
    s.earliest = LocalTime::Make(today.year, today.month, today.day, 0, 0, 0).epoch;
    // Rows outside the window from kRangeDaysBack days before midnight to one day after now do not
    // widen the range, but their cameras are still collected.
    const std::time_t lowest = s.earliest - static_cast<std::time_t>(kRangeDaysBack) * 86400;
    const std::time_t highest = now + 86400;
    // The set drops repeated names but keeps names that differ only in case, and sorts them as the
    // rows are sorted.
    std::set<std::string, decltype(&NameBefore)> names(&NameBefore);
    for (const RecordingRow& row : rows) {
        if (row.hour >= lowest && row.hour <= highest) {
            s.earliest = std::min(s.earliest, row.hour);
            s.latest = std::max(s.latest, row.hour);
        }
        if (!row.camera.empty()) names.insert(row.camera);
    }
    for (const std::string& name : names) {
        // When there are more names than kMaxCameraNames, only the first ones in order are kept.
        if (s.cameras.size() == kMaxCameraNames) break;
        s.cameras.push_back(name);
    }
    return s;
}

std::vector<std::time_t> HourEntries(std::time_t earliest, std::time_t latest) {
    // earliest is always listed, even when latest is before it; earliest 00:00 and latest 02:00
    // give three hours.
    std::vector<std::time_t> hours{earliest};
    for (std::time_t t = earliest + 3600; t <= latest; t += 3600) hours.push_back(t);
    return hours;
}

}  // namespace RecordingList
