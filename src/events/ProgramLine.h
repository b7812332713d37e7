#pragma once
// The program line of an event: a program path with optional parameters, started
// without a shell.

#include "events/MailKeywords.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ProgramLine {
    static constexpr std::size_t kPartLimit = 255;  // bytes of the path and of the parameters
    static constexpr std::size_t kLineLimit = 256;  // bytes of a stored line (the event dialog's limit)

    std::string path;        // at most kPartLimit bytes
    std::string parameters;  // at most kPartLimit bytes, keywords not yet expanded
};

// Splits the line at its first blank after the first character, except that a blank
// followed anywhere later by a path separator ('/' or '\') belongs to the path, and
// a blank that ends the line is dropped with no parameters.
ProgramLine SplitProgramLine(std::string_view line);

// As above, but first the longest part of the line that ends at a blank (or the whole
// line) and names a program to start (isProgram) is the path, so that both a blank in
// a folder name and an absolute path among the parameters are read as meant. Only parts
// of at most kLineLimit bytes are asked about.
ProgramLine SplitProgramLine(std::string_view line, const std::function<bool(const std::string& path)>& isProgram);

// Bytes of the path that the two splits find, before it is cut to its limit.
std::size_t ProgramPathLength(std::string_view line);
std::size_t ProgramPathLength(std::string_view line, const std::function<bool(const std::string& path)>& isProgram);

// Whether the executor can start a path (CP932): an executable found as Spawn::FindProgram
// finds it, relative paths below the program folder.
bool IsStartableProgram(const std::string& path);

// The parameters as arguments: blanks and tabs separate them, double quotes group a
// part with blanks (the quotes are dropped, "" is an empty argument). Keywords are
// expanded inside each argument afterwards, so a keyword's value is always part of
// exactly one argument whatever it holds.
std::vector<std::string> SplitArguments(std::string_view parameters);
std::vector<std::string> ExpandArguments(const KEYWORDINFO& info, std::string_view parameters);
