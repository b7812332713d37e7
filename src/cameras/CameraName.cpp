#include "cameras/CameraName.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

namespace {

// A single-byte character that would leave the folder or is a control byte.
bool IsForbiddenByte(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\'; }

std::string Hex(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) out += StrFormat(out.empty() ? "%02X" : " %02X", b);
    return out;
}

}  // namespace

bool IsSafeCameraName(std::string_view name) {
    if (name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (TextCodec::IsLeadByte(c) && i + 1 < name.size()) {
            ++i;  // the trail byte belongs to the character
            continue;
        }
        if (IsForbiddenByte(c)) return false;
    }
    // A lead byte before '/', a control byte or the end is no character: such bytes
    // would reach the file name as they are.
    return TextCodec::ConvertsToFsName(name);
}

std::string MendCameraName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!TextCodec::IsLeadByte(c)) {
            out += c < 0x80 || TextCodec::ConvertsToFsName(name.substr(i, 1)) ? name[i] : '_';
            ++i;
            continue;
        }
        if (i + 1 < name.size() && TextCodec::ConvertsToFsName(name.substr(i, 2))) {
            out += name.substr(i, 2);
            i += 2;
            continue;
        }
        // A lead byte that starts no character, and the byte it hid when that one
        // would leave the folder or is a control byte.
        out += '_';
        ++i;
        if (i < name.size() && IsForbiddenByte(static_cast<unsigned char>(name[i]))) {
            out += '_';
            ++i;
        }
    }
    return out;
}

std::optional<std::string> MendStoredCameraName(std::string& name) {
    if (TextCodec::ConvertsToFsName(name)) return std::nullopt;
    const std::string mended = MendCameraName(name);
    std::string line = StrFormat("camera name [%s] is no CP932 text and cannot name its recording files; renamed %s",
                                 Hex(name).c_str(), mended.c_str());
    name = mended;
    return line;
}
