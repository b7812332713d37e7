#pragma once
// The program line of an event: a program path with optional parameters, started
// without a shell.

#include "events/MailKeywords.h"

#include <string>
#include <string_view>
#include <vector>

struct ProgramLine {
    static constexpr std::size_t kPartLimit = 255;  // bytes of the path and of the parameters

    std::string path;        // at most kPartLimit bytes
    std::string parameters;  // at most kPartLimit bytes, keywords not yet expanded
};

// Splits the line at its first blank after the first character, except that a blank
// followed anywhere later by a path separator ('/' or '\') belongs to the path, and
// a blank that ends the line is dropped with no parameters.
ProgramLine SplitProgramLine(std::string_view line);
// Bytes of the path that SplitProgramLine finds, before it is cut to its limit.
std::size_t ProgramPathLength(std::string_view line);

// The parameters as arguments: blanks and tabs separate them, double quotes group a
// part with blanks (the quotes are dropped, "" is an empty argument). Keywords are
// expanded inside each argument afterwards, so a keyword's value is always part of
// exactly one argument whatever it holds.
std::vector<std::string> SplitArguments(std::string_view parameters);
std::vector<std::string> ExpandArguments(const KEYWORDINFO& info, std::string_view parameters);
