#pragma once
// The envelope of the station's data files: a header string, then records to the end
// of the file. Versioned files end their header in "1." and a two-digit minor; a file
// of another version is read by the layout of its version, copied to a backup in the
// program folder and rewritten at the current version.
//
// Nothing that was not understood is lost: a file whose header or version was not
// understood is overwritten only after a copy of it exists under its backup name, and
// a file of a newer minor version is not read at all. A file that is there but cannot
// be read, or that is damaged inside its records (the records before the damage are
// loaded), is never saved over in that run. Saves write a temporary file and rename it
// over the data file (mode 0600), one at a time. The operator is told when a file is
// not understood, damaged or cannot be read, and once when a file cannot be saved (with
// the file and the reason, until a save of it succeeds again); every change tries again.

#include "platform/Archive.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

enum class ExistingBackup { Stays, IsReplaced };

struct DataFileKind {
    const char* storeName;   // names the store in log lines
    const char* fileName;    // in the program folder
    const char* header;      // the header literal
    int minor;               // current minor version (major 1); -1 for a file without version
    const char* backupBase;  // backup file names start with it
    ExistingBackup existingBackup;

    bool Versioned() const { return minor >= 0; }
};

// What a header read from a file says about that file.
struct DataFileHeader {
    bool matches = false;    // records are read
    bool backupDue = false;  // other version: copy and rewrite at the current one
    bool newer = false;      // newer minor version of this file: nothing is read
    int major = 0;
    int minor = 0;
    std::string majorText;
    std::string minorText;
};

// The header the current version writes.
std::string ExpectedHeader(const DataFileKind& kind);
DataFileHeader CheckHeader(const DataFileKind& kind, std::string_view header);
// File name of the backup of a file with the given version texts, in the given year.
// Bytes that do not belong in a file name become '_'.
std::string BackupName(const DataFileKind& kind, std::string_view majorText, std::string_view minorText, int year);

class CDataFile {
public:
    // Reads the records that follow the header; may raise ArchiveError.
    using RecordReader = std::function<void(CArchive& ar)>;
    // The whole file at the current version; may raise ArchiveError.
    using FileBuilder = std::function<std::string()>;

    explicit CDataFile(const DataFileKind& kind);

    const DataFileKind& Kind() const { return m_kind; }
    // File-system path of the data file.
    const std::string& Path() const { return m_path; }

    // 1 when the load ran to its end (also when there is no file), 0 when the file
    // ended inside the header or a record; the records read until then stay read, and
    // a file damaged inside its records is not saved over.
    int Load(const RecordReader& readRecords, const FileBuilder& buildFile);
    // 1 when the file was written, 0 when it was not (nothing is then changed).
    int Save(const FileBuilder& buildFile);

    // Writes the current header into a storing archive.
    void WriteHeader(CArchive& ar) const;
    // A line of the application log, behind the store's name.
    void Log(const std::string& text) const;

private:
    struct Backup {
        std::string name;
        std::string bytes;  // the file as it was read
    };

    enum class BackupResult { Made, OtherFileThere, Failed };

    // Backup of a file that is not understood, from its header's version texts.
    Backup BackupOf(std::string bytes, const DataFileHeader* header) const;
    BackupResult MakeBackup(const Backup& backup);
    int WriteLocked(const FileBuilder& buildFile);
    // A save that did not happen, told once until the file is saved again (SaveFailures):
    // logText behind the store's name and boxText, each with " [file] reason"; 0.
    int Failed(std::string_view reason, const std::string& logText, const std::string& boxText,
               const std::string& detailPath = {});
    // A message box for the operator about what a load found.
    void Tell(const std::string& cp932Text);
    // A file whose header was not understood: nothing was read, and the file goes to
    // its backup name before anything is saved over it.
    void TellNotUnderstood(const std::string& backupName);

    const DataFileKind& m_kind;
    std::string m_path;
    std::mutex m_mutex;               // one load or save at a time
    std::optional<Backup> m_pending;  // to be made before the file is overwritten
    bool m_unreadable = false;        // the file is there but could not be read: never saved
    int m_backupError = 0;            // errno of the last backup that could not be made
};
