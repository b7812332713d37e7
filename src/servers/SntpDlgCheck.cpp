/*
 * Stores the SNTP dialog's fields into the settings block in a fixed order and returns at the
 * first refusal, with its CP932 message and the field to point at. Fields stored before that
 * refusal stay changed in the block.
 */
#include "servers/SntpDlgCheck.h"

#include "app/Settings.h"
#include "platform/DialogNumbers.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace {

// Bytes are compared unsigned, so CP932 bytes of 0x80 and above never count as control bytes.
bool HasControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

SntpDlgCheckResult Refuse(const char* utf8, SntpDlgField field) { return {false, Mb(utf8), field}; }

}  // namespace

SntpDlgCheckResult SaveSntpSettings(const SntpDlgInput& input, SettingsBlock& settings) {
    settings.SNTPC = input.sync ? 1 : 0;

    // A name CP932 cannot hold, or one that cannot stand on a line of the settings file,
    // is refused like a long one.
    const bool representable = input.server.has_value() && !HasControlByte(*input.server);
    const std::string server = representable ? *input.server : std::string();
    // An empty name is refused only while sync is on; with sync off it passes and is stored as
    // empty.
    if (settings.SNTPC == 1 && representable && server.empty()) return Refuse("サーバーを入力してください", SntpDlgField::Server);
    if (!representable || server.size() > kSntpServerMaxBytes)
        return Refuse("サーバーが不正です。(1 ～ 255)", SntpDlgField::Server);
    settings.SNTPSERVERADR = server;

    const unsigned days = ReadDialogUnsigned(input.interval);
    // Both bounds are cast to unsigned, so the comparison stays unsigned.
    if (days < static_cast<unsigned>(kSntpWaitMin) || days > static_cast<unsigned>(kSntpWaitMax))
        return Refuse("更新間隔が不正です。(1 ～ 60)", SntpDlgField::Interval);
    settings.SNTPWAIT = static_cast<int>(days);
    return {true, {}, SntpDlgField::None};
}
