#pragma once
// Whether a camera name can name the camera's recording files: the name is part of
// every file name in the camera's folders, so it must not leave them.

#include <string_view>

// False for "." and "..", and for a name holding '/', '\' or a control byte
// (0x00-0x1F, 0x7F) as a single-byte character; the trail byte of a double-byte
// character is no such character.
bool IsSafeCameraName(std::string_view cp932);
