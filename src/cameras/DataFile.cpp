/*
 * Reads and writes one data file of a given kind: a header string, then records handled by the
 * caller's reader and builder callbacks. Load checks the header's version, loads a file that
 * matches, and may set a pending backup of the old bytes. A later save must write that backup
 * before it replaces the file. A file that could not be read or was damaged blocks every save
 * until the next Load. Load and Save share one mutex.
 */
#include "cameras/DataFile.h"

#include "app/LogFile.h"
#include "app/SaveFailures.h"
#include "app/UserNotices.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ErrorText.h"
#include "platform/ProgramDir.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Data files and backups are created readable and writable by the owner only.
constexpr mode_t kDataFileMode = 0600;

// Safe bytes of a file name taken from a file's own header.
std::string NameSafe(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        // Space, control, non-ASCII, '/' and '\' bytes become '_', so version text read from a
        // file cannot put a folder separator or an odd byte into a backup name.
        if (u <= 0x20 || u >= 0x7F || c == '/' || c == '\\') c = '_';
    }
    return out;
}

}  // namespace

std::string ExpectedHeader(const DataFileKind& kind) {
    std::string header = kind.header;
    // Minor 1 appends "1.01" to the fixed text; an unversioned kind uses the text alone.
    if (kind.Versioned()) header += StrFormat("1.%02d", kind.minor);
    return header;
}

DataFileHeader CheckHeader(const DataFileKind& kind, std::string_view header) {
    DataFileHeader h;
    const std::string expected = ExpectedHeader(kind);
    if (!kind.Versioned()) {
        // An unversioned header must match exactly and always counts as major 1; backupDue and
        // newer are not set here.
        h.matches = header == expected;
        h.major = 1;
        return h;
    }
    // The version comes from the last four bytes: "1.01" gives majorText "1" and minorText "01",
    // so major 1 and minor 1; text without leading digits gives 0.
    std::string_view last4 = header.size() >= 4 ? header.substr(header.size() - 4) : header;
    h.majorText = std::string(last4.substr(0, 1));
    h.minorText = std::string(last4.size() >= 2 ? last4.substr(last4.size() - 2) : last4);
    h.major = std::atoi(h.majorText.c_str());
    h.minor = std::atoi(h.minorText.c_str());
    // Any nonempty header that is not major 1 with this kind's minor (older, newer or unparsable)
    // asks for a backup before the file is replaced.
    h.backupDue = !header.empty() && (h.major != 1 || h.minor != kind.minor);
    // Compared up to and including the "v", so that every version matches.
    if (header.size() >= 4) {
        // n drops the four version bytes, leaving the prefix up to and including the "v"; a 1.00
        // file checked against an expected 1.01 therefore compares equal.
        std::size_t n = header.size() - 4;
        h.matches = n <= expected.size() && header.substr(0, n) == std::string_view(expected).substr(0, n);
    }
    h.newer = h.matches && h.major == 1 && h.minor > kind.minor;
    return h;
}

std::string BackupName(const DataFileKind& kind, std::string_view majorText, std::string_view minorText, int year) {
    // Unversioned names are backupBase, a four-digit year and ".bak"; versioned ones put the
    // cleaned major and minor texts and "_" before the year, giving "preset_" "1" "01" "_" year
    // ".bak".
    if (!kind.Versioned()) return StrFormat("%s%04d.bak", kind.backupBase, year);
    return StrFormat("%s%s%s_%04d.bak", kind.backupBase, NameSafe(majorText).c_str(), NameSafe(minorText).c_str(), year);
}

CDataFile::CDataFile(const DataFileKind& kind) : m_kind(kind), m_path(ProgramDir::FsJoin(kind.fileName)) {}

void CDataFile::WriteHeader(CArchive& ar) const { ar.WriteString(ExpectedHeader(m_kind)); }

void CDataFile::Log(const std::string& text) const {
    if (theLog.Exists()) theLog->Write(std::string(m_kind.storeName) + ": " + text);
}

CDataFile::Backup CDataFile::BackupOf(std::string bytes, const DataFileHeader* header) const {
    const int year = Clock::Current().LocalNow().year;
    // With no header, versioned kinds get empty version texts, so the name is backupBase, "_", the
    // year and ".bak".
    std::string name = header ? BackupName(m_kind, header->majorText, header->minorText, year) : BackupName(m_kind, "", "", year);
    return Backup{std::move(name), std::move(bytes)};
}

void CDataFile::Tell(const std::string& cp932Text) { UserNotices().PostMessageBox(cp932Text, NoticeIcon::Error); }

void CDataFile::TellNotUnderstood(const std::string& backupName) {
    Log(StrFormat("%s is not understood (its header is no %s header); nothing loaded, the file is kept as %s",
                  m_kind.fileName, m_kind.fileName, backupName.c_str()));
    Tell(StrFormat(Mb("データファイル「%s」の内容を読み取れないため、読み込みませんでした。"
                      "元のファイルはバックアップファイル「%s」として残ります。").c_str(),
                   m_kind.fileName, backupName.c_str()));
}

CDataFile::BackupResult CDataFile::MakeBackup(const Backup& backup) {
    const std::string path = ProgramDir::FsJoin(backup.name);
    struct stat st{};
    // lstat does not follow a link, so a link or any other non-regular file at that name counts as
    // a different file.
    if (::lstat(path.c_str(), &st) == 0) {
        std::string existing;
        // A backup that already holds the same bytes counts as made, so loading the same old file
        // again does not fail on its own backup.
        if (S_ISREG(st.st_mode) && AtomicFile::ReadAll(path, existing) && existing == backup.bytes) return BackupResult::Made;
        if (m_kind.existingBackup == ExistingBackup::Stays) {
            Log(StrFormat("backup %s holds another file; %s left as it is", backup.name.c_str(), m_kind.fileName));
            return BackupResult::OtherFileThere;
        }
    } else if (errno != ENOENT) {
        m_backupError = errno;
        Log(StrFormat("backup %s cannot be checked; %s left as it is", backup.name.c_str(), m_kind.fileName));
        return BackupResult::Failed;
    }
    if (!AtomicFile::Replace(path, backup.bytes, kDataFileMode)) {
        m_backupError = errno;
        Log(StrFormat("backup %s cannot be written; %s left as it is", backup.name.c_str(), m_kind.fileName));
        return BackupResult::Failed;
    }
    return BackupResult::Made;
}

int CDataFile::Failed(std::string_view reason, const std::string& logText, const std::string& boxText, const std::string& detailPath) {
    // An empty log text stays empty rather than getting the store-name prefix; returning 0 lets
    // callers pass it on as the save result.
    SaveFailures::Failed(m_path, reason, logText.empty() ? logText : std::string(m_kind.storeName) + ": " + logText, boxText, detailPath);
    return 0;
}

int CDataFile::WriteLocked(const FileBuilder& buildFile) {
    // Set by Load and cleared only by the next Load, so every save until then refuses; the user
    // was already told, so no box text is given.
    if (m_unreadable) {
        // Told when it was loaded; logged at every save that it keeps from the file.
        Log(StrFormat("%s not saved: the file could not be read", m_kind.fileName));
        return Failed("the file could not be read when it was loaded", {}, {});
    }
    const auto notSaved = [this] { return StrFormat(Mb("データファイル「%s」を保存できませんでした。").c_str(), m_kind.fileName); };
    std::string bytes;
    try {
        // The file image is built before any backup or write, so a builder error leaves the disk
        // untouched.
        bytes = buildFile();
    } catch (const ArchiveError& e) {
        return Failed(e.what(), StrFormat("%s not saved", m_kind.fileName), notSaved());
    }
    // The old file must be in its backup before it is overwritten; any backup failure returns
    // without touching the data file.
    if (m_pending) {
        const std::string backupPath = ProgramDir::FsJoin(m_pending->name);
        switch (MakeBackup(*m_pending)) {
            case BackupResult::Made: break;
            case BackupResult::OtherFileThere:
                return Failed("another file is there", {},
                              StrFormat(Mb("データファイル「%s」を保存できません。バックアップファイル「%s」が別の内容で既にあります。"
                                           "このバックアップファイルを移動すると保存できます。").c_str(),
                                        m_kind.fileName, m_pending->name.c_str()),
                              backupPath);
            case BackupResult::Failed:
                return Failed(ErrorText(m_backupError), {},
                              StrFormat(Mb("データファイル「%s」を保存できません。バックアップファイル「%s」を作成できません。").c_str(),
                                        m_kind.fileName, m_pending->name.c_str()),
                              backupPath);
        }
        // Cleared only after the backup succeeds, so a failed save tries the backup again next
        // time.
        m_pending.reset();
    }
    if (!AtomicFile::Replace(m_path, bytes, kDataFileMode)) {
        const std::string reason = ErrorText(errno);
        return Failed(reason, StrFormat("%s cannot be written", m_kind.fileName), notSaved());
    }
    SaveFailures::Saved(m_path);
    return 1;
}

int CDataFile::Save(const FileBuilder& buildFile) {
    std::lock_guard lock(m_mutex);
    return WriteLocked(buildFile);
}

int CDataFile::Load(const RecordReader& readRecords, const FileBuilder& buildFile) {
    std::lock_guard lock(m_mutex);
    m_pending.reset();
    m_unreadable = false;
    std::string bytes;
    if (!AtomicFile::ReadAll(m_path, bytes)) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return 1;  // no file: nothing to load
        // Saving now would replace what could not be read.
        m_unreadable = true;
        Log(StrFormat("%s cannot be read (%s); left as it is and not saved", m_kind.fileName, ErrorText(error).c_str()));
        Tell(StrFormat(Mb("データファイル「%s」を読み込めませんでした。このファイルを守るため、変更は保存されません。").c_str(), m_kind.fileName));
        return 1;
    }
    // An empty file gives 0 but does not block saving, since there is nothing in it to lose.
    if (bytes.empty()) return 0;  // nothing to keep, nothing to read

    CArchive ar = CArchive::Loading(bytes);
    std::string headerText;
    try {
        headerText = ar.ReadString();
    } catch (const ArchiveError&) {
        // No header could be read: nothing is loaded, and the bytes wait for the next save's
        // backup under a name without version texts.
        m_pending = BackupOf(std::move(bytes), nullptr);
        TellNotUnderstood(m_pending->name);
        return 0;
    }
    const DataFileHeader header = CheckHeader(m_kind, headerText);
    ar.SetVersion(header.major, header.minor);

    // A newer file is not read; its bytes become the pending backup, so a later save keeps them
    // before it writes this version's format.
    if (header.newer) {
        Log(StrFormat("%s is of a newer version (%s); nothing loaded, file left as it is", m_kind.fileName,
                      SanitizeLogText(headerText.substr(headerText.size() - 4)).c_str()));
        m_pending = BackupOf(std::move(bytes), &header);
        return 1;
    }
    if (header.matches) {
        try {
            readRecords(ar);
        } catch (const ArchiveError&) {
            // The records before the fault stay loaded; saving would lose those after it.
            m_unreadable = true;
            Log(StrFormat("%s is damaged at byte %zu; the records before it are loaded, the file is left as it is and not saved",
                          m_kind.fileName, ar.Position()));
            Tell(StrFormat(Mb("データファイル「%s」が壊れているため、途中までしか読み込めませんでした。"
                              "このファイルを守るため、変更は保存されません。").c_str(),
                           m_kind.fileName));
            return 0;
        }
    }
    // The old bytes are backed up now; if that fails they stay pending, so the next save tries
    // again.
    if (header.backupDue) {
        Backup backup = BackupOf(std::move(bytes), &header);
        if (!header.matches) TellNotUnderstood(backup.name);
        if (MakeBackup(backup) != BackupResult::Made) {
            m_pending = std::move(backup);
            return 1;
        }
        // With the backup made, the file is rewritten at once with the current header; the write's
        // result is not checked, and Load still returns 1.
        WriteLocked(buildFile);
        return 1;
    }
    // Reached when the header neither matches nor asks for a backup, such as an empty header
    // string; nothing is loaded and the bytes wait as a pending backup.
    if (!header.matches) {
        m_pending = BackupOf(std::move(bytes), &header);
        TellNotUnderstood(m_pending->name);
    }
    return 1;
}
