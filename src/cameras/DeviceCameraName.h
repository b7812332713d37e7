#pragma once
// The names that device detection gives the analog cameras it registers.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The bytes among the first maximum bytes of source (up to a zero byte) that are digits,
// letters a..z or A..Z, space, '-' or '_'; every other byte is dropped. The source is
// CP932, so double-byte characters vanish except trail bytes that fall in these ranges.
std::string SanitizeDeviceName(std::string_view source, std::size_t maximum);

// "%s%d" of the sanitised device name and the input number, cut to at most 36 bytes;
// while used says the name is taken, "_2", "_3", ... follow the number.
std::string DeviceCameraName(std::string_view device, int input, const std::function<bool(std::string_view)>& used);
