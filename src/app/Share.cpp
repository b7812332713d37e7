/*
 * Path, directory, listing-date, address and schedule helpers built on POSIX calls and TextCodec,
 * which turns each CP932 text into a file-system name before the call. CheckRecordingDir combines
 * IsUnderRoot with a probe file. The CShare schedule tests build on one another: IsInSchedule runs
 * the weekday test, the time-window test or both for each entry. None of them keeps state between
 * calls.
 */
#include "app/Share.h"

#include "app/Config.h"
#include "cameras/BarLists.h"
#include "cameras/Camera.h"
#include "cameras/NCamera.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

std::string GetProgramDir() {
    std::string dir = CConfig::GetAppDir();
    // Adds the separator only when it is missing, so callers can append a file name directly.
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

int PathExists(const std::string& path, int dirFlag) {
    struct stat st{};
    if (::stat(TextCodec::ToFsName(path).c_str(), &st) != 0) return 0;
    // stat follows symbolic links; a missing path gives 0, and so does a file when a directory was
    // asked for, or the reverse.
    return (S_ISDIR(st.st_mode) != 0) == (dirFlag != 0) ? 1 : 0;
}

int CreateDirectoryPath(const std::string& path) {
    if (path.empty()) return 0;
    // The search starts at index 1 so a leading '/' never yields an empty prefix; each parent's
    // mkdir result is ignored, since a parent that already exists simply fails.
    for (size_t slash = TextCodec::FindChar(path, '/', 1); slash != std::string::npos; slash = TextCodec::FindChar(path, '/', slash + 1))
        ::mkdir(TextCodec::ToFsName(path.substr(0, slash)).c_str(), 0755);
    // Returns 1 only when this call made the last level; a directory that already exists gives 0.
    return ::mkdir(TextCodec::ToFsName(path).c_str(), 0755) == 0 ? 1 : 0;
}

namespace {

std::string WithoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool IsUnderRoot(const std::string& rootIn, const std::string& dirIn) {
    std::string root = WithoutTrailingSlashes(rootIn);
    std::string dir = WithoutTrailingSlashes(dirIn);
    // With root "/", every absolute path lies below it.
    if (root == "/") return !dir.empty() && dir.front() == '/';
    if (dir.size() < root.size() || dir.compare(0, root.size(), root) != 0) return false;
    // Whole components only: root "/rec" accepts "/rec" and "/rec/cam1" but not "/records", whose
    // next character is 'r', not '/'.
    return dir.size() == root.size() || dir[root.size()] == '/';
}

int CheckRecordingDir(const std::string& root1, const std::string& root2, const std::string& root3, const std::string& dir,
                      const std::string& cameraName) {
    if (dir.empty()) return kRecDirOk;
    // Leaves room for the camera name and a fixed suffix: a 400-byte dir with a 94-byte name gives
    // 511 and is refused.
    if (dir.size() + cameraName.size() + 17 >= 511) return kRecDirTooLong;
    // The first root that matches decides; an empty root matches at once and counts as
    // no root.
    bool underRoot = false;
    for (const std::string* root : {&root1, &root2, &root3}) {
        if (root->empty()) break;
        if (IsUnderRoot(*root, dir)) {
            underRoot = true;
            break;
        }
    }
    // The probe runs even when no root matched, so an unwritable directory reports
    // kRecDirNotWritable ahead of kRecDirNotUnderRoot.
    std::string probe = TextCodec::ToFsName(WithoutTrailingSlashes(dir) + "/test200x0102_03.mjp");
    // O_NOFOLLOW refuses a probe name that is a symbolic link, and O_APPEND leaves the content of
    // an existing file as it is.
    int fd = ::open(probe.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return kRecDirNotWritable;
    ::close(fd);
    ::unlink(probe.c_str());
    return underRoot ? kRecDirOk : kRecDirNotUnderRoot;
}

std::string FormatFtpListDate(std::time_t fileTime, std::time_t now) {
    // Whole days of age; a fileTime later than now gives a negative count and so the time form.
    long long days = static_cast<long long>(now - fileTime) / 86400;
    LocalTime t = LocalTime::FromEpoch(fileTime);
    // t.month runs from 1 to 12, so month 1 picks "Jan".
    const char* month = kMonthNames[(t.month - 1) % 12];
    // A file older than 356 days shows its year in place of the clock time; a recent one written
    // on the 5th at 9:07 ends " 05 09:07 ".
    if (days > 356) return StrFormat(" %s %02d %d ", month, t.day, t.year);
    return StrFormat(" %s %02d %02d:%02d ", month, t.day, t.hour, t.minute);
}

namespace CShare {

int GetLocalAddress(std::uint32_t* address) {
    ifaddrs* list = nullptr;
    // A failed getifaddrs reports 1 and leaves *address untouched.
    if (::getifaddrs(&list) != 0) return 1;
    std::uint32_t loopback = 0;
    bool found = false, foundLoopback = false;
    // Stops at the first up IPv4 interface that is not loopback; the first loopback address seen
    // is kept as a fallback.
    for (ifaddrs* ifa = list; ifa && !found; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !(ifa->ifa_flags & IFF_UP)) continue;
        std::uint32_t a = reinterpret_cast<sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr;
        if (ifa->ifa_flags & IFF_LOOPBACK) {
            if (!foundLoopback) loopback = a;
            foundLoopback = true;
        } else {
            *address = a;
            found = true;
        }
    }
    ::freeifaddrs(list);
    // When only loopback was found, that address is used.
    if (!found && foundLoopback) {
        *address = loopback;
        found = true;
    }
    return found ? 0 : 1;
}

// Always -1 here.
int GetOsVersion() { return -1; }

int IsCameraNameUsed(std::string_view name) {
    // Network cameras are searched before analog ones, and the first match ends the search.
    for (const CNCamera& c : BarLists::NetworkCameras())
        if (TextCodec::EqualsNoCase(c.name, name)) return 1;
    for (const CCamera& c : BarLists::AnalogCameras())
        if (TextCodec::EqualsNoCase(c.name, name)) return 1;
    return 0;
}

int IsWeekdayInMask(int mask, int dayOffset, const LocalTime& now) {
    // Example: a Sunday (weekday 0) with offset -1 gives 0, which wraps to 7, so Saturday's bit 6
    // is tested.
    int d = now.weekday + 1 + dayOffset;  // 1 Sunday .. 7 Saturday
    if (d < 1) d = 7;
    if (d > 7) d = 1;
    // Bit 0 is Sunday and bit 6 is Saturday.
    return (mask >> (d - 1)) & 1;
}

int IsTimeInWindow(int startHour, int startMinute, int endHour, int endMinute, const LocalTime& now) {
    const int start = startHour * 60 + startMinute;
    const int end = endHour * 60 + endMinute;
    const int current = now.hour * 60 + now.minute;
    // Both bounds are inclusive. The overnight branch is chosen by hours alone: for 22:00 to
    // 06:00, 23:15 passes the start test and 05:00 passes the end test.
    if (endHour >= startHour) return (start <= current && current <= end) ? 1 : 0;
    if (now.hour >= startHour) return start <= current ? 1 : 0;
    return current <= end ? 1 : 0;
}

int IsInWeekdayAndTime(int mask, int startHour, int startMinute, int endHour, int endMinute, const LocalTime& now) {
    if (!IsTimeInWindow(startHour, startMinute, endHour, endMinute, now)) return 0;
    // After midnight in an overnight window, the day the window began is the one tested: Monday
    // 02:00 in a 22:00 to 06:00 window tests Sunday's bit.
    const bool nightAfter = endHour < startHour && now.hour < startHour;
    return IsWeekdayInMask(mask, nightAfter ? -1 : 0, now);
}

int IsInSchedule(const ScheduleBlock& s, const LocalTime& now) {
    // A disabled schedule lets everything through; an enabled one with no entries lets nothing
    // through.
    if (!s.enabled) return 1;
    if (s.count < 1) return 0;
    for (int i = 0; i < s.UsedEntries(); ++i) {
        // The low two bits choose the test: 1 for weekdays, 2 for the time window, 3 for both; 0
        // never matches.
        const int f = s.flags[i] & 3;
        int match = 0;
        if (f == 1) match = IsWeekdayInMask(s.weekdays[i], 0, now);
        else if (f == 2) match = IsTimeInWindow(s.startHour[i], s.startMinute[i], s.endHour[i], s.endMinute[i], now);
        else if (f == 3) match = IsInWeekdayAndTime(s.weekdays[i], s.startHour[i], s.startMinute[i], s.endHour[i], s.endMinute[i], now);
        // One matching entry is enough.
        if (match) return 1;
    }
    return 0;
}

}  // namespace CShare
