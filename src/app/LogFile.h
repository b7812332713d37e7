#pragma once
// Monthly text logs under <program folder>/log: the application log theLog
// (dvlogYYYYMM.log), the event log theEventLog (dvlogYYYYMM.evlog) and the recording
// log (recYYYYMM.log). CP932 text, CR LF line ends, one writer at a time per log;
// each line opens and closes its file. The watchdog program keeps its own log of the
// same kind (maslogYYYYMM.log).

#include "platform/Clock.h"
#include "platform/FolderPath.h"
#include "platform/Global.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CLogFile {
public:
    enum class Kind { Application, Event, Master };

    explicit CLogFile(Kind kind) : m_kind(kind) {}
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens this month's file for appending: 0 on success, 1 on failure.
    int Open();
    // One line "Y/M/D hh:mm:ss : text"; dropped silently when the file cannot be opened.
    // Control characters in the text are replaced, so no text can forge a line.
    void Write(std::string_view text);
    // Application log: creates the log folder (and the program folder, as mkdir -p) and
    // writes the start mark. 0 or 1. The watchdog's log writes its start mark as an
    // ordinary line and never a stop mark.
    int Start();
    // After a Start that failed: " [folder or file] reason" of what could not be made or
    // opened; "" after one that went.
    std::string StartFailure();
    // Event log: creates the log folder and the file, without a mark.
    void Init();
    // Closes an open file; with stopMark, writes the stop mark once, when Start() began
    // this run's log.
    void Close(bool stopMark);

    // File-system path of this log's file for the month of when.
    std::string FilePath(const LocalTime& when) const;

private:
    int OpenLocked(const LocalTime& now);
    void WriteMarkLocked(std::string_view mark);

    Kind m_kind;
    std::mutex m_busy;
    int m_fd = -1;
    bool m_started = false;
    bool m_stopWritten = false;
    std::string m_startFailure;
};

extern Global<CLogFile> theLog;
extern Global<CLogFile> theEventLog;

// The time prefix of a log line: "%d/%d/%d %02d:%02d:%02d : ".
std::string LogTimePrefix(const LocalTime& t);

// Replaces control characters (all but TAB) with '?'.
std::string SanitizeLogText(std::string_view text);

// Creates <program folder>/log, and the program folder, when missing: nullopt when the
// log folder is there now, else what could not be made and why.
std::optional<FolderError> CreateLogFolder();

// Recording log: a block header unless noHeader, then the text as one line.
// 0 when written, 1 when the file cannot be opened.
int WriteRecLog(std::string_view text, bool noHeader);
