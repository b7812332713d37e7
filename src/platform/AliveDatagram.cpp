/*
 * Picks the watchdog port: an environment value within 1 to 65535, otherwise kPort.
 */
#include "platform/AliveDatagram.h"

#include "platform/EnvOption.h"

namespace AliveDatagram {

std::uint16_t Port() { return static_cast<std::uint16_t>(EnvOption::Int(kPortVariable, 1, 65535).value_or(kPort)); }

}  // namespace AliveDatagram
