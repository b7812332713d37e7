#pragma once
// The Qt edge of the text rule: QString from and to CP932 bytes.

#include "platform/TextCodec.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

inline QString QStr(std::string_view cp932) { return QString::fromStdString(TextCodec::Cp932ToUtf8(cp932)); }

// nullopt when CP932 cannot hold the text.
inline std::optional<std::string> Cp932(const QString& text) { return TextCodec::Utf8ToCp932(text.toStdString()); }

// A UTF-8 source literal as a QString.
inline QString QU8(const char* utf8) { return QString::fromUtf8(utf8); }
