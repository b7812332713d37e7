/*
 * Tests SaveMailDlg, which checks a MailDlgInput field by field and copies each accepted value
 * into a SettingsBlock. At the first refused field it stops with a MailRefusal that names the
 * dialog control and the message to show. The text fields are checked first, then the limit flags
 * and the interval, then the count, then the picture settings, so a refusal leaves later settings
 * as the caller had them. The last test checks that PicturePercentOf and PicturePercentIndex map
 * the ten picture-size items to percents and back.
 */
#include "events/MailDlgCheck.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds count copies of Mb("漢"); the case table counts 63 of them plus one ASCII byte as 127
// bytes.
std::string Kanji(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Mb("漢");
    return out;
}

// Returns input on which every check passes; the empty second recipient shows that a blank address
// is accepted, and item 5 is stored as 50 percent.
MailDlgInput Filled() {
    MailDlgInput in;
    in.smtpServer = "smtp.example.test";
    in.usePop = true;
    in.popServer = "pop.example.test";
    in.user = "station";
    in.password = "p@ss word";
    in.sender = "station@example.test";
    in.recipients[0] = "ops@example.test";
    in.recipients[1] = "";
    in.recipients[2] = "guard@example.test";
    in.subject = Mb("動体検知");
    in.limitTime = false;
    in.interval = "600";
    in.limitCount = true;
    in.count = "10";
    in.resizePicture = true;
    in.pictureIndex = 5;
    return in;
}

}  // namespace

TEST(MailDlgCheck, EachTextTakes127Cp932BytesWithoutLineBreaksAndRefusesTheRest) {
    using F = MailDlgField;
    struct Field {
        std::function<void(MailDlgInput&, std::optional<std::string>)> set;
        // Member pointer to the SettingsBlock string the field is saved into, so one loop can
        // check all nine text fields.
        std::string SettingsBlock::*stored;
        F control;
        const char* key;
        const char* message;
    };
    const char* recipient = "送信先メールアドレスを128文字以内で設定してください。";
    const Field fields[] = {
        {[](MailDlgInput& in, auto t) { in.smtpServer = t; }, &SettingsBlock::SMTPSVR, F::SmtpServer, "SMTPSVR",
         "SMTP Serverを128文字以内で設定してください。"},
        {[](MailDlgInput& in, auto t) { in.popServer = t; }, &SettingsBlock::POPSVR, F::PopServer, "POPSVR",
         "POP Serverを128文字以内で設定してください。"},
        {[](MailDlgInput& in, auto t) { in.user = t; }, &SettingsBlock::USERID, F::User, "USERID",
         "UserIDを128文字以内で設定してください。"},
        {[](MailDlgInput& in, auto t) { in.password = t; }, &SettingsBlock::PSW, F::Password, "PSW",
         "Passwardを128文字以内で設定してください。"},
        {[](MailDlgInput& in, auto t) { in.sender = t; }, &SettingsBlock::MAILFROM, F::Sender, "MAILFROM",
         "送信元メールアドレスを128文字以内で設定してください。"},
        {[](MailDlgInput& in, auto t) { in.recipients[0] = t; }, &SettingsBlock::MAILTO1, F::Recipient1, "MAILTO1", recipient},
        {[](MailDlgInput& in, auto t) { in.recipients[1] = t; }, &SettingsBlock::MAILTO2, F::Recipient2, "MAILTO2", recipient},
        {[](MailDlgInput& in, auto t) { in.recipients[2] = t; }, &SettingsBlock::MAILTO3, F::Recipient3, "MAILTO3", recipient},
        {[](MailDlgInput& in, auto t) { in.subject = t; }, &SettingsBlock::SUBJECT, F::Subject, "SUBJECT",
         "件名を128文字以内で設定してください。"},
    };
    struct Case {
        std::optional<std::string> text;
        bool ok;
        // Selects the shared line-break message, which ends with the field's key in brackets,
        // instead of the field's own length message.
        bool lineBreak;
    } cases[] = {
        {std::string(), true, false},
        {std::string(127, 'a'), true, false},
        {std::string(128, 'a'), false, false},
        {Kanji(63) + "a", true, false},  // 127 bytes
        {Kanji(64), false, false},
        {std::nullopt, false, false},
        {std::string("a\r\nRCPT TO:evil@example.test"), false, true},
        {std::string("a\nb"), false, true},
        {std::string("a\rb"), false, true},
        {std::string("a\0b", 3), false, true},
    };
    for (const Field& f : fields) {
        for (const Case& c : cases) {
            MailDlgInput in = Filled();
            f.set(in, c.text);
            SettingsBlock s;
            // Sentinels: a refused save must leave this field at "before", and must leave LIMTIM,
            // which is stored after all text fields, at -1.
            s.*f.stored = "before";
            s.LIMTIM = -1;
            const std::optional<MailRefusal> refusal = SaveMailDlg(in, s);
            // Labels each failure with the key and the text's byte count, or "none" when the text
            // is absent.
            const std::string where = std::string(f.key) + " / " + (c.text ? std::to_string(c.text->size()) : "none");
            ASSERT_EQ(!refusal, c.ok) << where;
            if (c.ok) {
                EXPECT_EQ(s.*f.stored, *c.text) << where;
                continue;
            }
            EXPECT_EQ(refusal->field, f.control) << where;
            const std::string message =
                c.lineBreak ? Mb("メール設定に改行文字が含まれています。") + " [" + f.key + "]" : Mb(f.message);
            EXPECT_EQ(refusal->message, message) << where;
            EXPECT_EQ(s.*f.stored, "before") << where;
            EXPECT_EQ(s.LIMTIM, -1) << where;  // later fields are not reached
        }
    }
}

TEST(MailDlgCheck, IntervalAndCountAreAtLeastOneWhetherOrNotTheirLimitIsOn) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"0", std::nullopt},  {"1", 1},           {"600", 600},         {"abc", std::nullopt},
                 {"-1", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        for (bool limitOn : {false, true}) {
            MailDlgInput in = Filled();
            // Both limit flags follow limitOn, so an interval of 0 or of non-numeric text is
            // refused even when its limit is switched off.
            in.limitTime = in.limitCount = limitOn;
            in.interval = c.text;
            SettingsBlock s;
            std::optional<MailRefusal> r = SaveMailDlg(in, s);
            // 2147483648 is one over the int maximum and is refused, as are "0", "-1", "abc" and
            // the empty text.
            EXPECT_EQ(!r, c.value.has_value()) << "interval " << c.text;
            if (r) {
                EXPECT_EQ(r->field, MailDlgField::Interval);
                EXPECT_EQ(r->message, Mb("送信間隔の制限値が不正です（1秒以上を設定してください）"));
                EXPECT_EQ(s.LIMTIMENA, limitOn ? 1 : 0);  // stored before the interval
            } else {
                EXPECT_EQ(s.LIMTIM, *c.value);
            }

            in = Filled();
            // Only the count limit is toggled here; limitTime stays off from Filled and the
            // interval of 600 passes, so the count check is reached.
            in.limitCount = limitOn;
            in.count = c.text;
            s = SettingsBlock{};
            r = SaveMailDlg(in, s);
            EXPECT_EQ(!r, c.value.has_value()) << "count " << c.text;
            if (r) {
                EXPECT_EQ(r->field, MailDlgField::Count);
                EXPECT_EQ(r->message, Mb("送信回数の制限値が不正です（1回以上を設定してください）"));
                // The interval of 600 was already stored before the count check refused the input.
                EXPECT_EQ(s.LIMTIM, 600);
                EXPECT_EQ(s.PICPER, 0);  // not reached
            } else {
                EXPECT_EQ(s.LIMCNT, *c.value);
            }
        }
    }
}

TEST(MailDlgCheck, EveryFieldIsStoredWhenAllPass) {
    SettingsBlock s;
    ASSERT_FALSE(SaveMailDlg(Filled(), s));
    EXPECT_EQ(s.SMTPSVR, "smtp.example.test");
    EXPECT_EQ(s.POPEBL, 1);
    EXPECT_EQ(s.PSW, "p@ss word");
    EXPECT_EQ(s.MAILTO2, "");
    EXPECT_EQ(s.SUBJECT, Mb("動体検知"));
    EXPECT_EQ(s.LIMTIMENA, 0);
    EXPECT_EQ(s.LIMTIM, 600);
    EXPECT_EQ(s.LIMCNTENA, 1);
    EXPECT_EQ(s.LIMCNT, 10);
    EXPECT_EQ(s.PICRESIZE, 1);
    // Item 5 from Filled maps to 100 - 5 * 10 = 50 percent.
    EXPECT_EQ(s.PICPER, 50);
}

TEST(MailDlgCheck, PicturePercentAndItsItemGoBothWaysAndAHandEditedValueIsClamped) {
    for (int index = 0; index < 10; ++index) {
        // Item 0 is 100 percent and each later item is 10 less, down to 10 percent at item 9.
        EXPECT_EQ(PicturePercentOf(index), 100 - index * 10);
        EXPECT_EQ(PicturePercentIndex(PicturePercentOf(index)), index);
    }
    // Hand-edited percents: 55 gives item 4 (60 percent), 11 gives item 8 (20 percent), 150 gives
    // item 0, and 10, 0 and -5 give item 9.
    const std::pair<int, int> edited[] = {{55, 4}, {100, 0}, {150, 0}, {10, 9}, {0, 9}, {-5, 9}, {11, 8}};
    for (const auto& [picper, index] : edited) EXPECT_EQ(PicturePercentIndex(picper), index) << picper;
}
