#pragma once
// What a failed file-system call tells the operator: the reason of an errno value, and
// the " [path] reason" that follows a message's own text in boxes and log lines.

#include <string>
#include <string_view>

// The errno value's description ("No such file or directory"), the same in every locale
// and on every thread.
std::string ErrorText(int error);

// " [path] reason", the file-system path shown as CP932 text.
std::string FailureDetail(const std::string& fsPath, std::string_view reason);
