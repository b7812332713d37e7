#pragma once
// The help file shipped with the program: in the program folder, or beside the
// executable when the program folder (KAVORN_HOME) lacks it.

#include <string>

inline constexpr const char* kHelpFileName = "Kavorn.html";

// File-system path of the first regular file named kHelpFileName in programDir, then
// executableDir; empty when neither holds one.
std::string FindHelpFile(const std::string& programDir, const std::string& executableDir);

// The same for the running program.
std::string FindHelpFile();

// The message when the help file cannot be opened (CP932); it names kHelpFileName.
std::string HelpFileErrorText();
