#pragma once
// Records one uploaded picture as a frame of the account's hourly recording file
// (<directory>/<account>_YYYYMMDD_HH.mjp for the hour the upload began) in its home
// directory and, when set, its mirror directory, with the headers that leave the option
// block out, under the per-file lock the other writers share. Open and write errors are
// logged once per account and directory until a write there succeeds again (the marks
// every recording writer shares).
//
// While pictures arrive, the screens of the connected cameras that log in with the
// account's name are marked as recording.

#include "platform/Clock.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CUser;

namespace FtpUploadRecorder {

// True when the frame is in at least one of the files. logName begins the log lines
// ("CFTPDataSocket", "CFTPDataSocketA").
bool Record(const CUser& account, const LocalTime& begun, const std::uint8_t* picture, std::size_t length,
            const char* logName);

// For every connected camera whose user name is the account name: its screen's live
// state becomes "recorded" when EVFLAG bit 0 is set (repainted when shown), and the
// first one's seconds-since-recorded counter starts again.
void MarkCameras(const std::string& accountName);

}  // namespace FtpUploadRecorder
