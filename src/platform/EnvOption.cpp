/*
 * Reads an environment variable with strtol and refuses overflow (errno set), trailing characters,
 * and values outside min..max.
 */
#include "platform/EnvOption.h"

#include <cerrno>
#include <cstdlib>

namespace EnvOption {

std::optional<int> Int(const char* name, int min, int max) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace EnvOption
