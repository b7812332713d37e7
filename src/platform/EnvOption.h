#pragma once
// Options that only the tests give a program, through its environment (the
// ports and ticks that must not collide on a shared machine).

#include <optional>

namespace EnvOption {

// The variable's value as a decimal integer within min..max; nullopt when it is
// unset, empty, no number or out of range.
std::optional<int> Int(const char* name, int min, int max);

}  // namespace EnvOption
