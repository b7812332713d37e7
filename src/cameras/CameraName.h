#pragma once
// Whether a camera name can name the camera's recording files: the name is part of
// every file name in the camera's folders, so it must not leave them.

#include <optional>
#include <string>
#include <string_view>

// False for "." and "..", for a name holding '/', '\' or a control byte (0x00-0x1F,
// 0x7F) as a single-byte character (the trail byte of a double-byte character is no
// such character), and for one holding bytes that are no CP932 character (a lead byte
// before '/', a control byte or the end, an unassigned pair).
bool IsSafeCameraName(std::string_view cp932);

// The name with each byte that is no CP932 character replaced by '_': a lead byte that
// starts none, and the byte after it when that one is '/', '\\' or a control byte (the
// byte it hid), and a single byte that the code page does not hold.
std::string MendCameraName(std::string_view cp932);

// For a name read from a data file: mends in place a name that is no CP932 text and
// gives the log line that says so; nothing for a name that is.
std::optional<std::string> MendStoredCameraName(std::string& cp932);
