#pragma once
// A wave file of silence for the sound tests: 16-bit mono PCM at 8000 Hz.

#include <cstdint>
#include <string>

namespace testenv {

inline std::string SilentWave(int milliseconds) {
    const std::uint32_t samples = static_cast<std::uint32_t>(milliseconds) * 8;
    const std::uint32_t dataBytes = samples * 2;
    std::string w;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
        w += static_cast<char>(v & 0xFF);
        w += static_cast<char>(v >> 8);
    };
    w += "RIFF";
    u32(36 + dataBytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // samples per second
    u32(16000);  // bytes per second
    u16(2);      // block align
    u16(16);     // bits per sample
    w += "data";
    u32(dataBytes);
    w += std::string(dataBytes, '\0');
    return w;
}

}  // namespace testenv
