/*
 * Converts between the settings block and the dialog's text fields. Opening formats four settings
 * as text. OK parses and range-checks each field in turn and writes it into g_Settings as soon as
 * it passes. The Publish guard publishes the settings on every return, a refusal included. The
 * file is saved only when every check has passed.
 */
#include "station/PolingDlgCheck.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "platform/DialogNumbers.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <optional>
#include <utility>

PolingDlgInput PolingDlgFromSettings() {
    PolingDlgInput in;
    in.polingChecked = g_Settings.POLING == 1;
    in.interval = StrFormat("%u", static_cast<unsigned>(g_Settings.POLINGTIME));
    in.retry = StrFormat("%u", static_cast<unsigned>(g_Settings.RETRY));
    in.timeout = StrFormat("%u", static_cast<unsigned>(g_Settings.TIMEOUT));
    return in;
}

std::string ApplyPolingDlg(const PolingDlgInput& in, const std::function<void(int)>& setCountdown) {
    // Whatever passed stays stored, also when a later check fails.
    struct Publish {
        ~Publish() { PublishSettings(); }
    } publish;

    g_Settings.POLING = in.polingChecked ? 1 : 0;

    const unsigned interval = ReadDialogUnsigned(in.interval);
    // An interval of "0" or "70000" is refused after the check box has been stored, and before the
    // retry count and time-out are read.
    if (interval == 0 || interval > 65535) return Mb("ステータスチェック間隔が不正です。(1 ～ 65535)");
    // The countdown is reset only when the interval changes, so an OK that keeps the interval
    // leaves the running countdown alone.
    if (static_cast<int>(interval) != g_Settings.POLINGTIME) {
        if (setCountdown) setCountdown(static_cast<int>(interval));
        g_Settings.POLINGTIME = static_cast<int>(interval);
    }

    const unsigned retry = ReadDialogUnsigned(in.retry);
    if (retry > 60) return Mb("再送回数が不正です。(0 ～ 60)");
    g_Settings.RETRY = static_cast<int>(retry);

    const unsigned timeout = ReadDialogUnsigned(in.timeout);
    if (timeout < 10 || timeout > 60000) return Mb("タイムアウトが不正です。(10 ～ 60000)");
    g_Settings.TIMEOUT = static_cast<int>(timeout);

    if (std::optional<std::string> failure = CConfig().SaveForCommand()) return std::move(*failure);
    return {};
}
