/*
 * Checks the mail dialog's values one after another and writes each into the settings block as
 * soon as it passes. The first refusal stops the checks and returns the field and a message to
 * show. StoreText checks each text for presence, byte length and line breaks. The interval and
 * count must read as whole numbers from 1 up. The picture-size list maps to PICPER in steps of
 * ten.
 */
#include "events/MailDlgCheck.h"

#include "app/Settings.h"
#include "events/MailSend.h"
#include "platform/DialogNumbers.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <limits>

namespace {

struct TextRule {
    const std::optional<std::string>& typed;
    std::string& field;
    MailDlgField control;
    const char* key;
    const char* tooLong;
};

// nullopt when the text passed and is stored.
std::optional<MailRefusal> StoreText(const TextRule& rule) {
    // A text that CP932 could not hold gets the same too-long message as one longer than
    // kMaxMailText bytes.
    if (!rule.typed || rule.typed->size() > kMaxMailText) return MailRefusal{rule.control, Mb(rule.tooLong)};
    // What goes into a mail command or header cannot hold a line break.
    if (HasLineBreak(*rule.typed))
        return MailRefusal{rule.control, Mb("メール設定に改行文字が含まれています。") + " [" + rule.key + "]"};
    rule.field = *rule.typed;
    return std::nullopt;
}

}  // namespace

std::optional<MailRefusal> SaveMailDlg(const MailDlgInput& in, SettingsBlock& s) {
    const char* const recipientText = "送信先メールアドレスを128文字以内で設定してください。";
    if (auto r = StoreText({in.smtpServer, s.SMTPSVR, MailDlgField::SmtpServer, "SMTPSVR",
                            "SMTP Serverを128文字以内で設定してください。"}))
        return r;
    // POPEBL, like the limit and resize flags further down, is stored before the checks that
    // follow it, so a later refusal leaves it set.
    s.POPEBL = in.usePop ? 1 : 0;
    const TextRule texts[] = {
        {in.popServer, s.POPSVR, MailDlgField::PopServer, "POPSVR", "POP Serverを128文字以内で設定してください。"},
        {in.user, s.USERID, MailDlgField::User, "USERID", "UserIDを128文字以内で設定してください。"},
        {in.password, s.PSW, MailDlgField::Password, "PSW", "Passwardを128文字以内で設定してください。"},
        {in.sender, s.MAILFROM, MailDlgField::Sender, "MAILFROM", "送信元メールアドレスを128文字以内で設定してください。"},
        {in.recipients[0], s.MAILTO1, MailDlgField::Recipient1, "MAILTO1", recipientText},
        {in.recipients[1], s.MAILTO2, MailDlgField::Recipient2, "MAILTO2", recipientText},
        {in.recipients[2], s.MAILTO3, MailDlgField::Recipient3, "MAILTO3", recipientText},
        {in.subject, s.SUBJECT, MailDlgField::Subject, "SUBJECT", "件名を128文字以内で設定してください。"},
    };
    for (const TextRule& rule : texts)
        if (auto r = StoreText(rule)) return r;

    constexpr int kMax = std::numeric_limits<int>::max();
    s.LIMTIMENA = in.limitTime ? 1 : 0;
    const std::optional<int> interval = ReadDialogUnsignedIn(in.interval, 1, kMax);
    // A text for which ReadDialogUnsignedIn gives no value in 1..INT_MAX refuses here, with
    // LIMTIMENA already stored.
    if (!interval) return MailRefusal{MailDlgField::Interval, Mb("送信間隔の制限値が不正です（1秒以上を設定してください）")};
    s.LIMTIM = *interval;
    s.LIMCNTENA = in.limitCount ? 1 : 0;
    const std::optional<int> count = ReadDialogUnsignedIn(in.count, 1, kMax);
    if (!count) return MailRefusal{MailDlgField::Count, Mb("送信回数の制限値が不正です（1回以上を設定してください）")};
    s.LIMCNT = *count;
    s.PICRESIZE = in.resizePicture ? 1 : 0;
    s.PICPER = PicturePercentOf(in.pictureIndex);
    return std::nullopt;
}

int PicturePercentIndex(int picper) {
    const int percent = std::clamp(picper, kMinPicturePercent, kMaxPicturePercent);
    // Percent 100 gives item 0 and 10 gives item 9. The division rounds toward the larger percent,
    // so 55 gives item 4.
    return (100 - percent) / 10;
}

// The item is clamped first, so 12 gives 10 percent and -1 gives 100.
int PicturePercentOf(int index) { return (10 - std::clamp(index, 0, 9)) * 10; }
