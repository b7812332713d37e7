/*
 * Builds names for detected analog cameras: the device name filtered to ASCII letters, digits,
 * space, '-' and '_', followed by the input number, with "_2", "_3", ... added until used no
 * longer reports the name as taken.
 */
#include "cameras/DeviceCameraName.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxName = 36;
constexpr std::size_t kDeviceBytes = 256;

bool Kept(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' || c == '_';
}

}  // namespace

std::string SanitizeDeviceName(std::string_view source, std::size_t maximum) {
    std::string out;
    for (std::size_t i = 0; i < source.size() && i < maximum && source[i] != '\0'; ++i)
        if (Kept(static_cast<unsigned char>(source[i]))) out += source[i];
    return out;
}

std::string DeviceCameraName(std::string_view device, int input, const std::function<bool(std::string_view)>& used) {
    const std::string base = SanitizeDeviceName(device, kDeviceBytes);
    for (int k = 1;; ++k) {
        std::string tail = std::to_string(input);
        if (k > 1) tail += "_" + std::to_string(k);
        // The kept bytes are all single-byte characters: any cut is on a character.
        std::string name = base.substr(0, kMaxName - std::min(tail.size(), kMaxName)) + tail;
        // Without a used callback, the first name is returned with no suffix.
        if (!used || !used(name)) return name;
    }
}
