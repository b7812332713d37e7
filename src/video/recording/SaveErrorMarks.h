#pragma once
// Once-only marks of the recording writers' errors, one per writer (a camera or an FTP
// account, by name) and folder: a folder that stays unwritable, or whose writes keep
// failing (a full disk), logs its error once, until that writer's next good write in
// that folder, whatever the other writers do meanwhile.

#include "video/recording/RecordFile.h"

#include <string>
#include <string_view>

namespace SaveErrorMarks {

// Sets the mark; true when it was not set, that is when the error is to be logged.
bool Mark(const std::string& writer, const std::string& directory);
void Clear(const std::string& writer, const std::string& directory);
bool IsMarked(const std::string& writer, const std::string& directory);
// Clears every mark (tests).
void ClearAll();

// What a writer logs for one of its folders: the open error's line or the write error's
// line, followed by " [writer / folder] " and the reason.
struct Lines {
    std::string_view open;
    std::string_view write;
};

// Follows the result of one frame that writer appended in directory: a written frame
// clears the mark; a failure sets it and, when it was not set, logs the failure's line
// to the application log, with the reason of the calling thread's failed open or write
// (RecordFile::LastOpenError(), LastWriteError()), or refusal when the writer refused the
// file before opening it.
void Follow(RecordFile::Result result, const std::string& writer, const std::string& directory, const Lines& lines,
            std::string_view refusal = {});

}  // namespace SaveErrorMarks
