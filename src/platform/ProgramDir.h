#pragma once
// The program folder: the folder of the running executable, or KAVORN_HOME when set.

#include <string>

namespace ProgramDir {

// File-system (UTF-8) path without a trailing separator.
std::string FsPath();

// The folder of the running executable, whatever KAVORN_HOME says; same form.
std::string ExecutableDir();

// Joins the program folder with a relative file-system path.
std::string FsJoin(const std::string& relative);

}  // namespace ProgramDir
