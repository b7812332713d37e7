#pragma once
// A password field of a data file: written in its protected form, read back whether it
// was stored protected or, by an older file, in the clear. A protected value that
// cannot be opened (another key) is kept as it was stored and written back unchanged
// while the password stays empty, so that it is not lost.

#include "platform/Archive.h"

#include <string>

// unopenedLogLine goes to the application log when a stored value cannot be opened;
// storing raises ArchiveError with protectError when the password cannot be protected.
void TransferStoredPassword(CArchive& ar, std::string& password, std::string& unopened,
                            const std::string& unopenedLogLine, const char* protectError);
