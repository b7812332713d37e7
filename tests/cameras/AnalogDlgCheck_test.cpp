/*
 * Tests CheckAnalogDlg, which turns the analog camera dialog's inputs into stored fields or a
 * refusal naming one field. The fixture makes a temporary recording root with a "cam" folder and
 * sets both root directories to it. It also gives fixed device fields that the input never holds.
 * Good() returns inputs that pass every check, and each test changes a copy of it. Check runs the
 * checker with a question callback that gives one fixed answer to any question.
 */
#include "cameras/AnalogDlgCheck.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class AnalogDlgCheckTest : public ::testing::Test {
protected:
    // Both roots point at the same temporary folder, so Good's home directory lies below them and
    // no question is asked.
    void SetUp() override {
        m_root = testenv::MakeTempDir("rec");
        std::filesystem::create_directories(m_root + "/cam");
        m_roots.HOMED = m_root;
        m_roots.MIRRORD = m_root;
        // The device name and number are not in AnalogDlgInput; the checker gets them only through
        // m_fields, and APassedOkStoresTheFields expects them back unchanged.
        m_fields.deviceName = "USB Camera";
        m_fields.deviceNumber = 2;
    }

    AnalogDlgInput Good() const {
        AnalogDlgInput in;
        in.name = "USB Camera2";
        in.displayRate = "10";
        in.recordRate = "3";
        in.preSeconds = "3";
        in.postSeconds = "3";
        in.sensitivity = "15";
        in.homeDir = m_root + "/cam";
        in.mirrorDir = "";
        // Radio index 2 is expected to come back as recordMode 2.
        in.recordRadio = 2;
        return in;
    }

    // The lambda returns the same answer to whatever question is asked; true stands for the
    // operator accepting.
    AnalogDlgCheckResult Check(const AnalogDlgInput& in, bool answer = true) {
        return CheckAnalogDlg(in, m_fields, m_roots, [answer](const std::string&) { return answer; });
    }

    std::string m_root;
    SettingsBlock m_roots;
    AnalogDlgData m_fields;
};

}  // namespace

// The rows where the analog dialog differs from the network camera dialog, and the
// order of the checks.
TEST_F(AnalogDlgCheckTest, TheFirstFailingCheckGivesItsMessage) {
    using F = CameraDlgField;
    // Each row changes one or two fields of Good and names the message and field of the first
    // check that fails. Rows with two changes show check order: an unparsable display rate is
    // reported before an empty name. The row edges are 36 bytes for a name (37 fails), display
    // rate 0 (passes) and -1 (fails), record rate 1000 (passes) and 1001 (fails), and sensitivity
    // 100 (passes) and 0 (fails).
    struct Case {
        const char* what;
        void (*change)(AnalogDlgInput&);
        const char* message;  // nullptr: passes
        F field;
    } cases[] = {
        {"display rate no number, name empty", [](AnalogDlgInput& i) { i.displayRate = "ten"; i.name = ""; },
         "整数を入力してください。", F::DisplayRate},
        {"empty name", [](AnalogDlgInput& i) { i.name = ""; }, "名称を入力してください。", F::Name},
        {"name of 37 bytes", [](AnalogDlgInput& i) { i.name = std::string(37, 'n'); }, "名称が不正です。（0～36文字）", F::Name},
        {"name of 36 bytes", [](AnalogDlgInput& i) { i.name = std::string(36, 'n'); }, nullptr, F::None},
        {"name with a backslash", [](AnalogDlgInput& i) { i.name = "a\\b"; }, "名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）", F::Name},
        {"display rate 0", [](AnalogDlgInput& i) { i.displayRate = "0"; }, nullptr, F::None},
        {"display rate -1", [](AnalogDlgInput& i) { i.displayRate = "-1"; }, "表示フレームレートが不正です。(0 ～ f/s)",
         F::DisplayRate},
        {"record rate 0 with no recording", [](AnalogDlgInput& i) { i.recordRate = "0"; i.recordRadio = 0; },
         "録画フレームレートが不正です。(1 fps以上)", F::RecordRate},
        {"record rate 1000", [](AnalogDlgInput& i) { i.recordRate = "1000"; }, nullptr, F::None},
        {"record rate 1001", [](AnalogDlgInput& i) { i.recordRate = "1001"; }, "録画フレームレートが不正です。(1 ～ 1000 fps)",
         F::RecordRate},
        {"pre-event 11", [](AnalogDlgInput& i) { i.preSeconds = "11"; }, "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)",
         F::PreSeconds},
        {"post-event 11", [](AnalogDlgInput& i) { i.postSeconds = "11"; }, "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)",
         F::PostSeconds},
        {"sensitivity 0", [](AnalogDlgInput& i) { i.sensitivity = "0"; }, "感度が不正です。(1 ～ 100 %)", F::Sensitivity},
        {"sensitivity 100", [](AnalogDlgInput& i) { i.sensitivity = "100"; }, nullptr, F::None},
        {"home CP932 cannot hold", [](AnalogDlgInput& i) { i.homeDir.reset(); }, "ホームディレクトリのパスが無効です。",
         F::HomeDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalogDlgInput in = Good();
        // change is a captureless lambda converted to a function pointer, so it edits this fresh
        // copy of Good only.
        c.change(in);
        const AnalogDlgCheckResult r = Check(in);
        // A row passes exactly when it names no message; for passing rows the refusal is not
        // examined.
        EXPECT_EQ(r.ok, c.message == nullptr);
        if (c.message) {
            // Refusal texts are CP932 bytes, so they are converted to UTF-8 before being compared
            // with the literal.
            EXPECT_EQ(TextCodec::Cp932ToUtf8(r.refusal.message), c.message);
            EXPECT_EQ(r.refusal.field, c.field);
            // Only the unparsable display rate row expects the library's generic integer message;
            // every range refusal is the checker's own.
            EXPECT_EQ(r.refusal.libraryMessage, c.field == F::DisplayRate && in.displayRate == "ten");
        }
    }
}

// What a passed OK stores: the device fields come back as they were given, the third
// resolution has its entry, the schedule is rebuilt from the rows.
TEST_F(AnalogDlgCheckTest, APassedOkStoresTheFields) {
    AnalogDlgInput in = Good();
    // Selection index 2 is stored directly as resolution 2.
    in.resolutionSelection = 2;
    in.screenSelection = 4;
    in.eventAction = true;
    // The schedule checkbox becomes schedule.enabled 1, and the one row becomes count 1 with its
    // weekday mask copied.
    in.scheduleCheck = true;
    ScheduleRow row;
    // The mask 0x3E has bits 1 to 5 set.
    row.weekdays = 0x3E;
    in.scheduleRows = {row};
    const AnalogDlgCheckResult r = Check(in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.deviceName, "USB Camera");
    EXPECT_EQ(r.data.deviceNumber, 2);
    EXPECT_EQ(r.data.name, "USB Camera2");
    EXPECT_EQ(r.data.resolution, 2);
    EXPECT_EQ(r.data.screen, 4);
    EXPECT_EQ(r.data.recordMode, 2);
    EXPECT_EQ(r.data.recordRate, 3);
    EXPECT_EQ(r.data.displayRate, 10);
    EXPECT_EQ(r.data.eventAction, 1);
    EXPECT_EQ(r.data.schedule.enabled, 1);
    EXPECT_EQ(r.data.schedule.count, 1);
    // A default-constructed row is expected to store flags 1.
    EXPECT_EQ(r.data.schedule.flags[0], 1);
    EXPECT_EQ(r.data.schedule.weekdays[0], 0x3E);
}

// A home directory outside the roots asks; Cancel keeps the dialog open without a message.
TEST_F(AnalogDlgCheckTest, AHomeOutsideTheRootsAsks) {
    AnalogDlgInput in = Good();
    // A fresh temporary folder lies outside m_root, so the checker must ask before accepting it.
    in.homeDir = testenv::MakeTempDir("elsewhere");
    EXPECT_TRUE(Check(in, true).ok);
    // Answering no refuses on HomeDir with an empty message, so the caller has no further box to
    // show.
    const AnalogDlgCheckResult r = Check(in, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refusal.field, CameraDlgField::HomeDir);
    EXPECT_TRUE(r.refusal.message.empty());
}
