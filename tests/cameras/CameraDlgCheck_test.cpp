/*
 * Tests CheckCameraDlg, which checks the network camera dialog's inputs in a fixed order. It
 * either fills a CameraDlgData or returns a CP932 message, the field to focus and whether the
 * message is the library's. The fixture makes a temporary recording root with a "cam" folder and
 * sets both root directories to it. Good() returns inputs that pass, and Check records each
 * question the checker asks before giving it a fixed answer. The tests cover the check order, the
 * edges of each limit, how controls map to stored fields, questions for directories outside the
 * roots, and the message for a path that is too long.
 */
#include "cameras/CameraDlgCheck.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CameraDlgCheckTest : public ::testing::Test {
protected:
    // The home and mirror roots both point to the temporary folder, so Good's home directory lies
    // below them and asks nothing.
    void SetUp() override {
        m_root = testenv::MakeTempDir("rec");
        std::filesystem::create_directories(m_root + "/cam");
        m_roots.HOMED = m_root;
        m_roots.MIRRORD = m_root;
    }

    // What a dialog holds for a camera that passes every check.
    CameraDlgInput Good() const {
        CameraDlgInput in;
        // Every field here is inside its limit; each case below breaks one or two of them.
        in.name = "Gate";
        in.address = "192.168.0.10";
        in.user = "admin";
        in.password = "secret";
        in.port = "80";
        in.displayRate = "5";
        in.recordRate = "2";
        in.preSeconds = "3";
        in.postSeconds = "4";
        in.sensitivity = "30";
        in.homeDir = m_root + "/cam";
        in.mirrorDir = "";
        // Model selection 2 and record radio 1 are passed through as model 2 and record mode 1
        // when no check fails.
        in.modelSelection = 2;
        in.screenSelection = 0;
        in.recordRadio = 1;
        return in;
    }

    CameraDlgCheckResult Check(const CameraDlgInput& in, bool answer = true) {
        // Cleared on each call, so m_questions always holds only the questions of the latest
        // check.
        m_questions.clear();
        // Every call starts from an empty CameraDlgData, unlike
        // APassedOkGivesTheFieldsOfTheControls, which passes its own earlier data.
        return CheckCameraDlg(in, CameraDlgData{}, m_roots, [this, answer](const std::string& q) {
            m_questions.push_back(q);
            return answer;
        });
    }

    std::string m_root;
    SettingsBlock m_roots;
    std::vector<std::string> m_questions;
};

}  // namespace

// Each row breaks Good in one or two fields and expects the first refusal. Pairs show the order.
// An address with an empty part wins over an unparsable port. An unparsable port wins over an
// empty name. An unparsable record rate wins over an unparsable sensitivity. Among range checks,
// an empty name wins over port 0, and port -1 wins over a 37-byte user. The 19 double-byte
// characters take 38 CP932 bytes, so they fail the 36-byte limit.
TEST_F(CameraDlgCheckTest, TheFirstFailingCheckGivesItsMessageAndPointsAtItsField) {
    using F = CameraDlgField;
    struct Case {
        const char* what;
        void (*change)(CameraDlgInput&);
        const char* message;
        F field;
        // true only for the generic integer message from parsing a number field; range refusals
        // are the checker's own and expect false.
        bool library;
    } cases[] = {
        // The exchange of the address and the numbers comes before every other check, in
        // field order.
        {"address field empty, port no number", [](CameraDlgInput& i) { i.address = "192.168..10"; i.port = "x"; },
         "IPアドレスが不正です。", F::Address, false},
        {"address all empty", [](CameraDlgInput& i) { i.address = "..."; }, "IPアドレスが不正です。", F::Address, false},
        {"address first field empty", [](CameraDlgInput& i) { i.address = ".0.0.1"; }, "IPアドレスが不正です。", F::Address, false},
        {"port no number, name empty", [](CameraDlgInput& i) { i.port = "8o"; i.name = ""; }, "整数を入力してください。", F::Port, true},
        {"display rate empty", [](CameraDlgInput& i) { i.displayRate = ""; }, "整数を入力してください。", F::DisplayRate, true},
        {"record rate no number before a bad sensitivity",
         [](CameraDlgInput& i) { i.recordRate = "x"; i.sensitivity = "y"; }, "整数を入力してください。", F::RecordRate, true},
        {"sensitivity no number", [](CameraDlgInput& i) { i.sensitivity = "1.5"; }, "整数を入力してください。", F::Sensitivity, true},
        {"name empty before port 0", [](CameraDlgInput& i) { i.name = ""; i.port = "0"; }, "名称を入力してください。", F::Name, false},
        {"name of 37 bytes", [](CameraDlgInput& i) { i.name = std::string(37, 'n'); }, "名称が不正です。（0～36文字）", F::Name, false},
        {"name of 19 double-byte characters", [](CameraDlgInput& i) { i.name = Mb("カメラカメラカメラカメラカメラカメラカ"); },
         "名称が不正です。（0～36文字）", F::Name, false},
        {"name CP932 cannot hold", [](CameraDlgInput& i) { i.name.reset(); }, "名称が不正です。（0～36文字）", F::Name, false},
        {"name with a slash", [](CameraDlgInput& i) { i.name = Mb("../倉庫"); }, "名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）", F::Name, false},
        {"name ..", [](CameraDlgInput& i) { i.name = ".."; }, "名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）", F::Name, false},
        {"name with a tab", [](CameraDlgInput& i) { i.name = "a\tb"; }, "名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）", F::Name, false},
        {"port 0", [](CameraDlgInput& i) { i.port = "0"; }, "ポート番号が不正です。（1～65535）", F::Port, false},
        {"port 65536", [](CameraDlgInput& i) { i.port = "65536"; }, "ポート番号が不正です。（1～65535）", F::Port, false},
        {"port -1 before a long user", [](CameraDlgInput& i) { i.port = "-1"; i.user = std::string(37, 'u'); },
         "ポート番号が不正です。（1～65535）", F::Port, false},
        {"user of 37 bytes", [](CameraDlgInput& i) { i.user = std::string(37, 'u'); }, "ユーザ名が不正です。（0～36文字）", F::User, false},
        {"user CP932 cannot hold", [](CameraDlgInput& i) { i.user.reset(); }, "ユーザ名が不正です。（0～36文字）", F::User, false},
        {"password of 37 bytes", [](CameraDlgInput& i) { i.password = std::string(37, 'p'); },
         "パスワードが不正です。（0～36文字）", F::Password, false},
        {"display rate 0", [](CameraDlgInput& i) { i.displayRate = "0"; }, "表示フレームレートが不正です。（1～65535）", F::DisplayRate, false},
        {"display rate 65536", [](CameraDlgInput& i) { i.displayRate = "65536"; }, "表示フレームレートが不正です。（1～65535）",
         F::DisplayRate, false},
        {"record rate 0 with no recording", [](CameraDlgInput& i) { i.recordRate = "0"; i.recordRadio = 0; },
         "録画フレームレートが不正です。（1～）", F::RecordRate, false},
        // Beyond 1000 the record interval is 0 anyway; only the motion ring would grow.
        {"record rate 1001", [](CameraDlgInput& i) { i.recordRate = "1001"; }, "録画フレームレートが不正です。（1～1000）",
         F::RecordRate, false},
        {"record rate 250000000", [](CameraDlgInput& i) { i.recordRate = "250000000"; i.preSeconds = "10"; },
         "録画フレームレートが不正です。（1～1000）", F::RecordRate, false},
        {"pre-event 11", [](CameraDlgInput& i) { i.preSeconds = "11"; }, "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)", F::PreSeconds, false},
        {"pre-event -1", [](CameraDlgInput& i) { i.preSeconds = "-1"; }, "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)", F::PreSeconds, false},
        {"post-event 11", [](CameraDlgInput& i) { i.postSeconds = "11"; }, "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)", F::PostSeconds, false},
        {"sensitivity 0", [](CameraDlgInput& i) { i.sensitivity = "0"; }, "感度が不正です。(1 ～ 100 %)", F::Sensitivity, false},
        {"sensitivity 101", [](CameraDlgInput& i) { i.sensitivity = "101"; }, "感度が不正です。(1 ～ 100 %)", F::Sensitivity, false},
        {"home that cannot be written", [](CameraDlgInput& i) { i.homeDir = "/proc/no-such-dir"; }, "ホームディレクトリのパスが無効です。",
         F::HomeDir, false},
        {"home CP932 cannot hold", [](CameraDlgInput& i) { i.homeDir.reset(); }, "ホームディレクトリのパスが無効です。", F::HomeDir, false},
        {"mirror that cannot be written", [](CameraDlgInput& i) { i.mirrorDir = "/proc/no-such-dir"; }, "ミラーディレクトリのパスが無効です。",
         F::MirrorDir, false},
    };
    // Failures are labelled by streaming c.what into each expectation instead of using
    // SCOPED_TRACE.
    for (const Case& c : cases) {
        CameraDlgInput in = Good();
        c.change(in);
        const CameraDlgCheckResult r = Check(in);
        EXPECT_FALSE(r.ok) << c.what;
        // The refusal message is CP932, so it is converted to UTF-8 for comparison with the
        // literal.
        EXPECT_EQ(TextCodec::Cp932ToUtf8(r.message), c.message) << c.what;
        EXPECT_EQ(r.field, c.field) << c.what;
        EXPECT_EQ(r.libraryMessage, c.library) << c.what;
    }
}

// Every limit is set to its passing edge at once: 36-byte name and user, empty password, port
// 65535, record rate 1000, pre-event 0, post-event 10 and sensitivity 100.
TEST_F(CameraDlgCheckTest, LimitsPassAtTheirEdges) {
    CameraDlgInput in = Good();
    in.name = std::string(36, 'n');
    in.user = std::string(36, 'u');
    in.password = "";
    in.port = "65535";
    // Spaces around the number are accepted, and the stored display rate is 1.
    in.displayRate = " 1 ";
    in.recordRate = "1000";
    in.preSeconds = "0";
    in.postSeconds = "10";
    in.sensitivity = "100";
    in.homeDir = "";  // an empty directory is not checked at all
    CameraDlgCheckResult r = Check(in);
    // On failure the refusal text is printed so the rejected field can be seen.
    ASSERT_TRUE(r.ok) << TextCodec::Cp932ToUtf8(r.message);
    EXPECT_EQ(r.data.port, 65535);
    EXPECT_EQ(r.data.displayRate, 1);
    EXPECT_EQ(r.data.recordRate, 1000);

    in.name = Mb("玄関カメラ玄関カメラ玄関カメラ玄関カ");  // 18 characters, 36 bytes
    in.port = "1";
    // 18 double-byte characters make exactly 36 CP932 bytes and pass, while the 19-character row
    // above fails, so the limit counts bytes rather than characters.
    ASSERT_TRUE(Check(in).ok);
    // Refers to the second call only, since Check clears the list first; an empty home and an
    // empty mirror raise no question.
    EXPECT_TRUE(m_questions.empty());
}

TEST_F(CameraDlgCheckTest, APassedOkGivesTheFieldsOfTheControls) {
    CameraDlgInput in = Good();
    in.recordRadio = 2;
    in.screenSelection = 3;
    in.flip = true;
    in.eventAction = true;
    in.scheduleCheck = false;  // the listed entries are stored all the same
    // The second value of a row picks its flags: true stores 2 and false stores 1. The first value
    // is the weekday mask and the last four are the times, so the first row ends at minute 30.
    in.scheduleRows = {{0, true, 8, 0, 17, 30}, {0b10, false}};
    // recordMode 1 in the prior data matters only when no record radio is chosen, as checked at
    // the end.
    CameraDlgData before;
    before.recordMode = 1;
    // No question callback is given; every directory here lies under the roots.
    const CameraDlgCheckResult r = CheckCameraDlg(in, before, m_roots, nullptr);
    ASSERT_TRUE(r.ok);
    const CameraDlgData& d = r.data;
    EXPECT_EQ(d.name, "Gate");
    EXPECT_EQ(d.address, "192.168.0.10");
    EXPECT_EQ(d.user, "admin");
    EXPECT_EQ(d.password, "secret");
    EXPECT_EQ(d.port, 80);
    EXPECT_EQ(d.displayRate, 5);
    EXPECT_EQ(d.recordRate, 2);
    EXPECT_EQ(d.recordMode, 2);
    EXPECT_EQ(d.preSeconds, 3);
    EXPECT_EQ(d.postSeconds, 4);
    EXPECT_EQ(d.sensitivity, 30);
    EXPECT_EQ(d.homeDir, m_root + "/cam");
    EXPECT_EQ(d.mirrorDir, "");
    EXPECT_EQ(d.model, 2);
    EXPECT_EQ(d.screen, 3);
    EXPECT_EQ(d.flip, 1);
    EXPECT_EQ(d.eventAction, 1);
    // An unticked schedule box stores enabled 0 but still keeps both rows and count 2.
    EXPECT_EQ(d.schedule.enabled, 0);
    EXPECT_EQ(d.schedule.count, 2);
    EXPECT_EQ(d.schedule.flags[0], 2);
    EXPECT_EQ(d.schedule.weekdays[0], 0);
    EXPECT_EQ(d.schedule.endMinute[0], 30);
    EXPECT_EQ(d.schedule.flags[1], 1);
    EXPECT_EQ(d.schedule.weekdays[1], 0b10);

    // No radio selected keeps the mode the caller gave; no model selected gives -1.
    in.recordRadio = -1;
    in.modelSelection = -1;
    const CameraDlgCheckResult kept = CheckCameraDlg(in, before, m_roots, nullptr);
    ASSERT_TRUE(kept.ok);
    // Radio -1 keeps the prior mode 1, while model -1 is stored as it is.
    EXPECT_EQ(kept.data.recordMode, 1);
    EXPECT_EQ(kept.data.model, -1);
}

TEST_F(CameraDlgCheckTest, ADirectoryOutsideTheRootsAsksAndCancelStops) {
    const std::string outside = testenv::MakeTempDir("outside");
    CameraDlgInput in = Good();
    in.homeDir = outside;

    // The home directory is outside the roots and the answer is no, so exactly one question is
    // asked before the refusal.
    CameraDlgCheckResult r = Check(in, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "");  // the operator chose Cancel: no further box
    EXPECT_EQ(r.field, CameraDlgField::HomeDir);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(TextCodec::Cp932ToUtf8(m_questions[0]),
              "ホームディレクトリのパスをルート ホームディレクトリより下の階層に設定してください。\n"
              "ルート ホームディレクトリより下でない場合、保存日数等の管理がされませんがよろしいですか？");

    in.mirrorDir = outside;
    // Check clears the list first, so with yes as the answer the home question comes at index 0
    // and the mirror question at index 1.
    r = Check(in, true);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(m_questions.size(), 2u);
    EXPECT_NE(TextCodec::Cp932ToUtf8(m_questions[1]).find("ルート ミラーディレクトリ"), std::string::npos);
}

TEST_F(CameraDlgCheckTest, ATooLongDirectoryNamesTheCameraInItsMessage) {
    CameraDlgInput in = Good();
    in.name = "cam01";
    // m_root and 480 bytes of directory name, plus the file name in the message, go past the 512
    // named in the text.
    in.homeDir = m_root + "/" + std::string(480, 'd');  // with the file name beyond 510 bytes
    const CameraDlgCheckResult r = Check(in);
    EXPECT_FALSE(r.ok);
    // The message includes a sample file name built from the camera's name, cam01.
    EXPECT_EQ(TextCodec::Cp932ToUtf8(r.message),
              "ホームディレクトリのパスが長すぎます。（ディレクトリパス＋ファイル名（cam01_200x0102_03.mjp）を512文字以内で設定してください）");
}
