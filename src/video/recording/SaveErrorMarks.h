#pragma once
// Once-only marks of the recording writers' open errors, one per writer (a camera or
// an FTP account, by name) and folder: a folder that stays unwritable logs its error
// once, until that writer's next good open in that folder, whatever the other writers
// do meanwhile.

#include <string>

namespace SaveErrorMarks {

// Sets the mark; true when it was not set, that is when the error is to be logged.
bool Mark(const std::string& writer, const std::string& directory);
void Clear(const std::string& writer, const std::string& directory);
bool IsMarked(const std::string& writer, const std::string& directory);
// Clears every mark (tests).
void ClearAll();

}  // namespace SaveErrorMarks
