#pragma once
// Saves of the settings file and the data files that fail, told once per file: the first
// failure of a file writes its line to the application log and posts a message box, both
// followed by " [file] reason"; later failures of that file stay quiet until a save of it
// succeeds again. Every save still tries. Any thread: the box reaches the user-interface
// thread through UserNotices, and nobody waits for it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace SaveFailures {

// A save of the file (file-system path) was written: its next failure is told again.
void Saved(const std::string& fsPath);

// A save of the file failed for reason, which concerns detailPath (the file itself when
// empty; a backup that could not be made names the backup). Unless told since the file's
// last good save, writes logLine and posts boxText (CP932), each followed by the detail;
// an empty text is not written (its caller wrote it already). True when told now.
bool Failed(const std::string& fsPath, std::string_view reason, const std::string& logLine, const std::string& boxText,
            const std::string& detailPath = {});

// Runs save (true when written) for an operator's command that shows its own box: the
// failures of saves on this thread meanwhile are logged and marked told as above, but post
// no box. Gives nullopt when saved, else the first failure's " [file] reason" ("" when none
// was reported) for the caller's box.
std::optional<std::string> ForCallersBox(const std::function<bool()>& save);

// Forgets what was told (tests).
void ClearAll();

}  // namespace SaveFailures
