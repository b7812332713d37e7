#pragma once
// Protected form of stored passwords: "{KVP1}" + base64(nonce | secretbox), keyed by a
// random key kept in a user-only file under $XDG_CONFIG_HOME/kavorn/. A stored value
// without the marker is an old value in the clear and is taken as it is.

#include <optional>
#include <string>

namespace Secret {

inline constexpr const char* kMarker = "{KVP1}";

bool IsProtected(const std::string& stored);

// The protected form of a password; an empty password stays empty. nullopt when no key
// can be had (the caller then stores nothing in the clear).
std::optional<std::string> Protect(const std::string& clear);

// The password of a stored value: protected values are opened, clear ones returned as
// they are. nullopt when a protected value cannot be opened (other key, damaged).
std::optional<std::string> Unprotect(const std::string& stored);

// Where the key lives (file-system path).
std::string KeyFilePath();

}  // namespace Secret
