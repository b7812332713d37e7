#pragma once
// A mono 16-bit PCM wave file of the given length (a quiet square tone at 8 kHz), for
// the sound tests.

#include <chrono>
#include <cstdint>
#include <string>

inline std::string WaveFile(std::chrono::milliseconds length) {
    const std::uint32_t rate = 8000;
    const auto samples = static_cast<std::uint32_t>(rate * length.count() / 1000);
    std::string data;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::int16_t>((i % 16 < 8) ? 800 : -800);
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
           u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<std::uint32_t>(data.size())) + data;
}
