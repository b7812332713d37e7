/*
 * Writes the monthly logs, opening the file anew for each line or mark and closing it straight
 * after. The file name is worked out from the current time on every open, so a new month lands in
 * a new file without any rollover step. Each CLogFile serialises its opens and writes with m_busy.
 * WriteRecLog stands apart from the class: it takes no lock and uses its own descriptor per call.
 */
#include "app/LogFile.h"

#include "platform/ErrorText.h"
#include "platform/ProgramDir.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Global<CLogFile> theLog("theLog");
Global<CLogFile> theEventLog("theEventLog");

namespace {

std::string LogFolder() { return ProgramDir::FsJoin("log"); }

// O_APPEND puts every write at the current end of the file, O_CREAT makes a missing file with mode
// 0644, and O_CLOEXEC keeps the descriptor out of child processes.
int OpenAppend(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is not an error: the bytes written are dropped from the front and the rest
        // is written again.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string LogTimePrefix(const LocalTime& t) {
    return StrFormat("%d/%d/%d %02d:%02d:%02d : ", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string SanitizeLogText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // "a\nb" becomes "a?b", so one Write stays one line. CP932 trail bytes never fall below
        // 0x40 or equal 0x7F, so double-byte characters pass unchanged.
        if ((u < 0x20 && u != '\t') || u == 0x7F) c = '?';
    }
    return out;
}

std::optional<FolderError> CreateLogFolder() {
    // The program folder first, so that a failure names the folder that is at fault.
    if (std::optional<FolderError> home = MakeFolderPath(ProgramDir::FsPath())) return home;
    return MakeFolderPath(LogFolder());
}

CLogFile::~CLogFile() {
    if (m_fd >= 0) ::close(m_fd);
}

// The year prints as it is and the month with two digits, so month 3 gives "...03.log".
std::string CLogFile::FilePath(const LocalTime& when) const {
    const char* pattern = m_kind == Kind::Event    ? "/dvlog%d%02d.evlog"
                          : m_kind == Kind::Master ? "/maslog%d%02d.log"
                                                   : "/dvlog%d%02d.log";
    return LogFolder() + StrFormat(pattern, when.year, when.month);
}

// A descriptor still open is closed first, so a reopen never leaks one.
int CLogFile::OpenLocked(const LocalTime& now) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = OpenAppend(FilePath(now));
    return m_fd >= 0 ? 0 : 1;
}

int CLogFile::Open() {
    std::lock_guard lock(m_busy);
    return OpenLocked(Clock::Current().LocalNow());
}

// The time is read once, so the line's prefix and the file's month agree. A descriptor left open
// by Open() is used as it is rather than reopened.
void CLogFile::Write(std::string_view text) {
    std::lock_guard lock(m_busy);
    const LocalTime now = Clock::Current().LocalNow();
    if (m_fd < 0 && OpenLocked(now) != 0) return;
    std::string line = LogTimePrefix(now) + SanitizeLogText(text) + "\r\n";
    WriteAll(m_fd, line);
    ::close(m_fd);
    m_fd = -1;
}

void CLogFile::WriteMarkLocked(std::string_view mark) {
    if (OpenLocked(Clock::Current().LocalNow()) != 0) return;
    WriteAll(m_fd, std::string(mark) + "\r\n");
    ::close(m_fd);
    m_fd = -1;
}

// The folder is made before the lock is taken; its error is kept only to explain a failed open.
int CLogFile::Start() {
    const std::optional<FolderError> folder = CreateLogFolder();
    std::lock_guard lock(m_busy);
    const LocalTime now = Clock::Current().LocalNow();
    int result = OpenLocked(now);
    m_startFailure.clear();
    if (result != 0) {
        // errno is copied straight after the failed open, before FilePath or ErrorText run.
        const int error = errno;
        // A folder that could not be made is named in preference to the file, since it is why the
        // open failed.
        m_startFailure = folder ? FailureDetail(folder->path, ErrorText(folder->error)) : FailureDetail(FilePath(now), ErrorText(error));
    } else {
        // Only Application and Event logs arm the stop mark, and only the Master log gets a time
        // prefix on its start line.
        m_started = m_kind != Kind::Master;
        WriteAll(m_fd, (m_kind == Kind::Master ? LogTimePrefix(now) : std::string()) + Mb("起動") + "\r\n");
        ::close(m_fd);
        m_fd = -1;
    }
    return result;
}

std::string CLogFile::StartFailure() {
    std::lock_guard lock(m_busy);
    return m_startFailure;
}

// m_started stays false here, so Close never writes a stop mark for a log that was only
// initialised.
void CLogFile::Init() {
    CreateLogFolder();
    std::lock_guard lock(m_busy);
    if (OpenLocked(Clock::Current().LocalNow()) == 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// m_stopWritten keeps the stop mark to one per object even when Close is called again. The mark
// goes to the current month's file.
void CLogFile::Close(bool stopMark) {
    std::lock_guard lock(m_busy);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (stopMark && m_started && !m_stopWritten) {
        m_stopWritten = true;
        WriteMarkLocked(Mb("停止"));
    }
}

// The header is a blank line, then the time followed by " >>> " on a line of its own; the text
// follows on the next line.
int WriteRecLog(std::string_view text, bool noHeader) {
    const LocalTime now = Clock::Current().LocalNow();
    int fd = OpenAppend(LogFolder() + StrFormat("/rec%d%02d.log", now.year, now.month));
    if (fd < 0) return 1;
    std::string block;
    if (!noHeader)
        block = "\r\n" + StrFormat("%d/%d/%d %02d:%02d:%02d >>> ", now.year, now.month, now.day, now.hour, now.minute, now.second) + "\r\n";
    block += SanitizeLogText(text);
    block += "\r\n";
    WriteAll(fd, block);
    ::close(fd);
    return 0;
}
