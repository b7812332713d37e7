#pragma once
// What the main program tells the watchdog program once a second, and where: exactly
// these 15 bytes (no terminating NUL) to UDP port 9001 of 127.0.0.1.

#include "platform/Socket.h"

#include <cstdint>
#include <string_view>

namespace AliveDatagram {

inline constexpr std::string_view kText = "Notify - Kavorn";
// The literal address: a name lookup of "localhost" could give ::1.
inline constexpr IPv4Address kAddress{127, 0, 0, 1};
inline constexpr std::uint16_t kPort = 9001;
// The environment variable through which tests give both programs another port.
inline constexpr const char* kPortVariable = "KAVORN_TEST_ALIVE_PORT";

// The port to use: kPort unless the environment gives another.
std::uint16_t Port();

}  // namespace AliveDatagram
