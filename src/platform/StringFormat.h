#pragma once
// printf-style formatting into a std::string (texts are CP932 bytes).

#include <cstdarg>
#include <string>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);
