/*
 * Writes one picture, as a header plus the frame, into the account's recording file in each
 * directory that is set, and marks the cameras that log in under the account. RecordInto builds
 * the file path, the header and the error lines, and passes every result to SaveErrorMarks, so
 * open and write failures are logged per account and directory.
 */
#include "servers/FtpUploadRecorder.h"

#include "app/Settings.h"
#include "platform/StringFormat.h"
#include "servers/User.h"
#include "video/network/CameraStreamSink.h"
#include "video/network/CamSlotTable.h"
#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/ScreenState.h"

namespace FtpUploadRecorder {

namespace {

// The value MarkCameras stores into a screen's liveState.
constexpr int kLiveRecorded = 3;

bool RecordInto(const std::string& directory, const char* kind, const CUser& account,
                const LocalTime& begun, const std::uint8_t* picture, std::size_t length, const char* logName) {
    const std::string open = StrFormat("%s: FTP Up file open error (%s)", logName, kind);
    const std::string write = StrFormat("%s: FTP Up file write error (%s)", logName, kind);
    const SaveErrorMarks::Lines lines{open, write};
    RecordFile::Locked file;
    // An open failure still goes through Follow, which keeps the shared marks for this account and
    // directory up to date; nothing is written then.
    if (!file.Open(RecordHeader::FilePath(directory, account.name, begun))) {
        SaveErrorMarks::Follow(RecordFile::Result::OpenFailed, account.name, directory, lines);
        return false;
    }
    std::uint8_t header[RecordHeader::kBufferSize] = {};
    // Build is told whether the file is still empty, and its returned length decides how much of
    // the buffer is written.
    const std::size_t headerLength = RecordHeader::Build(header, file.Empty(), account.headerName, begun,
                                                         RecordHeader::TimeWord(begun), 0,
                                                         RecordHeader::Block::WithoutOption);
    const bool written = file.Write(header, headerLength, picture, length);
    file.Close();
    SaveErrorMarks::Follow(written ? RecordFile::Result::Written : RecordFile::Result::WriteFailed, account.name,
                           directory, lines);
    return written;
}

}  // namespace

bool Record(const CUser& account, const LocalTime& begun, const std::uint8_t* picture, std::size_t length,
            const char* logName) {
    bool written = false;
    // Each directory is tried even when the other one fails: if home cannot be opened but mirror
    // is written, the result is true.
    if (!account.homeDir.empty())
        written |= RecordInto(account.homeDir, "home", account, begun, picture, length, logName);
    if (!account.mirrorDir.empty())
        written |= RecordInto(account.mirrorDir, "mirror", account, begun, picture, length, logName);
    return written;
}

void MarkCameras(const std::string& accountName) {
    // With an empty name or no slot table, nothing is marked.
    if (accountName.empty() || !g_CamSlot.Exists()) return;
    const bool marks = (SettingsSnapshot()->EVFLAG & 1) != 0;
    bool first = true;
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        CAMSLOT& slot = (*g_CamSlot)[i];
        if (slot.State() == kSlotFree || !slot.UserIs(accountName)) continue;
        // Only the first matching slot's counter starts again; the others keep counting.
        if (first) slot.secondsSinceRecorded.store(0, std::memory_order_relaxed);
        first = false;
        const int s = slot.screen.load(std::memory_order_relaxed);
        // The first match is used up even when marks are off, and a slot whose screen is out of
        // range gets no mark.
        if (!marks || s < 0 || s >= kLiveScreenCount) continue;
        ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(s)];
        screen.liveState.store(kLiveRecorded, std::memory_order_relaxed);
        // The screen is repainted only when StatusTest holds for it.
        if (CameraStreamSink::StatusTest(s)) screen.RequestRepaint();
    }
}

}  // namespace FtpUploadRecorder
