/*
 * Tests the checks that turn the option dialog's four pages into a SettingsBlock. Each Save
 * function reads its page's texts and stores every value that passes. It returns an OptionRefusal
 * naming the control and message of the first value that fails. The fixture builds pages on which
 * every value passes, with folders under a fresh temporary directory, and each case copies them
 * and changes one field, so a refusal can only come from that field. Further tests cover the byte
 * limit on the site name, the folder rules, the making of stored folders, and the two view
 * helpers.
 */
#include "app/OptionDlgCheck.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the four pages hold when every value passes.
struct Pages {
    // Every text lies inside the range the first test gives its field, so these pages save without
    // a refusal.
    OptionNetInput net{"10", "3", "3", "3", "15", 1};
    // The analog page nests the same six values as the network page and adds one more number and a
    // flag.
    OptionAnaInput ana{{"10", "3", "3", "3", "15", 1}, "30", true};
    // Filled in SetUp, because its paths depend on the temporary root made there.
    OptionDirInput dir;
    // Five flags, then the scroll interval text and the log month index.
    OptionOpInput op{true, true, false, true, false, "3", 2};
};

class OptionDlgCheckTest : public ::testing::Test {
protected:
    // A new temporary root for each test keeps the folder cases of one test from seeing folders
    // made by another.
    void SetUp() override {
        m_root = testenv::MakeTempDir("opt");
        // This folder is not created; the folder checks accept paths that do not exist yet.
        m_pages.dir.homes[0] = m_root + "/home";
        // An empty string, not nullopt: the folder test refuses nullopt even for home 1, while an
        // empty optional folder passes.
        m_pages.dir.homes[1] = std::string();
        m_pages.dir.homes[2] = std::string();
        m_pages.dir.mirrors[0] = m_root + "/mirror";
        m_pages.dir.mirrors[1] = std::string();
        m_pages.dir.mirrors[2] = std::string();
        // 90 is the top of the LIMITS range of 10 to 90, so the fixture already sits on a
        // boundary.
        m_pages.dir.diskLimit = "90";
        m_pages.dir.dayLimit = "30";
    }

    std::string m_root;
    Pages m_pages;
};

// The site-name cases count each character built here as two bytes, so Kanji(64) just fills the
// 128-byte limit and Kanji(65) passes it.
std::string Kanji(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Mb("漢");
    return out;
}

}  // namespace

// For each numeric field, the test tries its bounds, one past each bound, the maximum padded with
// spaces, letters, a negative number and an overflowing number. Fields whose minimum is 0 store 0
// for text they cannot read, while fields with a higher minimum refuse it. For example, N_MBSEC
// stores 0 for "abc", while FRAMERATE refuses "abc" with its own message.
TEST_F(OptionDlgCheckTest, EveryNumberFieldTakesItsRangeAndRefusesTheRestWithItsMessage) {
    using F = OptionField;
    // set writes the text into the right page, save runs that page's Save function, and field
    // points at the SettingsBlock member that the save must write or leave alone.
    struct Rule {
        const char* name;
        std::function<void(Pages&, const std::string&)> set;
        std::function<std::optional<OptionRefusal>(const Pages&, SettingsBlock&)> save;
        int SettingsBlock::*field;
        int min, max;
        F control;
        const char* message;
        const char* tooHigh = nullptr;  // the message above max, when it is another
    };
    // These adapters give the four Save functions one signature, so one table can hold all of
    // them.
    auto net = [](const Pages& p, SettingsBlock& s) { return SaveOptionNet(p.net, s); };
    auto ana = [](const Pages& p, SettingsBlock& s) { return SaveOptionAna(p.ana, s); };
    auto dir = [](const Pages& p, SettingsBlock& s) { return SaveOptionDir(p.dir, s); };
    auto op = [](const Pages& p, SettingsBlock& s) { return SaveOptionOp(p.op, s); };
    const Rule rules[] = {
        {"FRAMERATE", [](Pages& p, const std::string& t) { p.net.frameRate = t; }, net, &SettingsBlock::FRAMERATE, 1,
         1000, F::FrameRate, "表示フレームレートが不正です。(1 ～ )", "表示フレームレートが不正です。(1 ～ 1000)"},
        {"RDFPS", [](Pages& p, const std::string& t) { p.net.recordRate = t; }, net, &SettingsBlock::RDFPS, 1, 1000,
         F::RecordRate, "録画フレームレートが不正です。(1 ～ )", "録画フレームレートが不正です。(1 ～ 1000)"},
        {"N_MBSEC", [](Pages& p, const std::string& t) { p.net.preSeconds = t; }, net, &SettingsBlock::N_MBSEC, 0, 10,
         F::PreSeconds, "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)"},
        {"N_MASEC", [](Pages& p, const std::string& t) { p.net.postSeconds = t; }, net, &SettingsBlock::N_MASEC, 0, 10,
         F::PostSeconds, "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)"},
        {"N_MSENSPER", [](Pages& p, const std::string& t) { p.net.sensitivity = t; }, net, &SettingsBlock::N_MSENSPER,
         0, 100, F::Sensitivity, "感度が不正です。(0 ～ 100 %)"},
        {"AFRAMERATE", [](Pages& p, const std::string& t) { p.ana.frameRate = t; }, ana, &SettingsBlock::AFRAMERATE, 1,
         1000, F::AnalogFrameRate, "表示フレームレートが不正です。(1 fps以上)", "表示フレームレートが不正です。(1 ～ 1000 fps)"},
        {"MFS", [](Pages& p, const std::string& t) { p.ana.recordRate = t; }, ana, &SettingsBlock::MFS, 1, 1000,
         F::AnalogRecordRate, "録画フレームレートが不正です。(1 fps以上)", "録画フレームレートが不正です。(1 ～ 1000 fps)"},
        {"MBEFORESEC", [](Pages& p, const std::string& t) { p.ana.preSeconds = t; }, ana, &SettingsBlock::MBEFORESEC, 0,
         10, F::AnalogPreSeconds, "動体検知時の保存開始時間が不正です。(0 ～ 10 秒)"},
        {"MAFTERSEC", [](Pages& p, const std::string& t) { p.ana.postSeconds = t; }, ana, &SettingsBlock::MAFTERSEC, 0,
         10, F::AnalogPostSeconds, "動体検知時の保存終了時間が不正です。(0 ～ 10 秒)"},
        {"SENS", [](Pages& p, const std::string& t) { p.ana.sensitivity = t; }, ana, &SettingsBlock::SENS, 0, 100,
         F::AnalogSensitivity, "感度が不正です。(0 ～ 100 %)"},
        {"JPEGQUA", [](Pages& p, const std::string& t) { p.ana.quality = t; }, ana, &SettingsBlock::JPEGQUA, 1, 100,
         F::JpegQuality, "保存画質が不正です。(1 ～ 100 %)"},
        {"LIMITS", [](Pages& p, const std::string& t) { p.dir.diskLimit = t; }, dir, &SettingsBlock::LIMITS, 10, 90,
         F::DiskLimit, "最大使用ディスク容量が不正です。(10 ～ 90)"},
        {"LIMITD", [](Pages& p, const std::string& t) { p.dir.dayLimit = t; }, dir, &SettingsBlock::LIMITD, 1, 365,
         F::DayLimit, "最大保存日数が不正です。(1 ～ 365)"},
        {"SCROLLVIEWTIME", [](Pages& p, const std::string& t) { p.op.scrollInterval = t; }, op,
         &SettingsBlock::SCROLLVIEWTIME, 1, 60, F::ScrollInterval, "スクロール間隔が不正です。(1 ～ 60秒)"},
    };
    // -77 lies outside every range in the table, so a refused case that wrote the field would show
    // up.
    constexpr int kUntouched = -77;
    for (const Rule& rule : rules) {
        struct Case {
            std::string text;
            std::optional<int> stored;
        };
        // The padded maximum passes, so spaces around a number are ignored.
        std::vector<Case> cases = {{std::to_string(rule.min), rule.min},
                                   {std::to_string(rule.max), rule.max},
                                   {std::to_string(rule.max + 1), std::nullopt},
                                   {" " + std::to_string(rule.max) + " ", rule.max},
                                   {"abc", rule.min == 0 ? std::optional<int>(0) : std::nullopt},
                                   {"-1", rule.min == 0 ? std::optional<int>(0) : std::nullopt},
                                   {"4294967297", rule.min == 0 ? std::optional<int>(0) : std::nullopt}};
        // For a minimum of 0, one below the minimum is "-1", which the list already holds.
        if (rule.min > 0) cases.push_back({std::to_string(rule.min - 1), std::nullopt});
        for (const Case& c : cases) {
            // Each case starts from the passing pages, so earlier cases leave nothing behind.
            Pages pages = m_pages;
            rule.set(pages, c.text);
            SettingsBlock s;
            s.*rule.field = kUntouched;
            const std::optional<OptionRefusal> refusal = rule.save(pages, s);
            const std::string where = std::string(rule.name) + " \"" + c.text + "\"";
            if (c.stored) {
                EXPECT_FALSE(refusal) << where;
                EXPECT_EQ(s.*rule.field, *c.stored) << where;
            } else {
                // Only the exact text of max+1 picks the tooHigh message. For FRAMERATE, "1001"
                // expects the message that shows 1000 as the upper bound, while "0" and "abc"
                // expect the other one.
                const bool high = rule.tooHigh && c.text == std::to_string(rule.max + 1);
                // ASSERT stops this case before refusal is dereferenced when no refusal came back.
                ASSERT_TRUE(refusal) << where;
                EXPECT_EQ(refusal->field, rule.control) << where;
                EXPECT_EQ(refusal->message, Mb(high ? rule.tooHigh : rule.message)) << where;
                EXPECT_EQ(s.*rule.field, kUntouched) << where;
            }
        }
    }
}

// The site name is limited in bytes, not characters: 128 one-byte or 64 two-byte characters pass,
// and one byte more fails. Empty text and nullopt are refused with the range message, and a line
// break with the control-character message. On any refusal BNAME keeps its old value.
TEST_F(OptionDlgCheckTest, SiteNameCountsCp932BytesUpTo128) {
    struct Case {
        std::optional<std::string> name;
        bool ok;
    } cases[] = {
        {std::string(128, 'a'), true},  {std::string(129, 'a'), false}, {Kanji(64), true},
        {Kanji(64) + "a", false},       {Kanji(65), false},             {std::string(), false},
        {std::nullopt, false},          {"a\r\nb", false},              {"a" + Kanji(63) + "b", true},
        {std::string(127, 'a') + "b", true},
    };
    for (const Case& c : cases) {
        SettingsBlock s;
        s.BNAME = "before";
        const std::optional<OptionRefusal> refusal = SaveSiteName(c.name, s);
        const std::string where = c.name ? std::to_string(c.name->size()) + " bytes" : "not CP932";
        EXPECT_EQ(!refusal, c.ok) << where;
        EXPECT_EQ(s.BNAME, c.ok ? *c.name : "before") << where;
        if (refusal) {
            EXPECT_EQ(refusal->field, OptionField::SiteName);
            // Only names holding a carriage return expect the control-character message; every
            // other refusal, nullopt included, expects the range message.
            const bool control = c.name && c.name->find('\r') != std::string::npos;
            EXPECT_EQ(refusal->message, Mb(control ? "拠点名称が不正です。（制御文字は使えません）" : "拠点名称が不正です。（1～128）"))
                << where;
        }
    }
}

// Radio indexes are stored as they stand, except -1, which leaves the mode unchanged. Operation
// flags become 0 or 1, and the log month index is stored plus one. In the case at 178, index 11
// becomes LSMONTH 12, and index 0 becomes 1.
TEST_F(OptionDlgCheckTest, RecordModesAndChecksAreTakenAsTheyStand) {
    SettingsBlock s;
    s.RECMODE = 2;
    s.ARECMODE = 1;
    // Bits 1 and 2 start set, so the test can show that the operation page touches only bit 0.
    s.EVFLAG = 0b110;
    OptionNetInput net = m_pages.net;
    net.recordRadio = -1;  // none selected: unchanged
    ASSERT_FALSE(SaveOptionNet(net, s));
    EXPECT_EQ(s.RECMODE, 2);
    net.recordRadio = 0;
    ASSERT_FALSE(SaveOptionNet(net, s));
    EXPECT_EQ(s.RECMODE, 0);
    OptionAnaInput ana = m_pages.ana;
    ana.recordRadio = 2;
    ana.dateOnPictures = false;
    ASSERT_FALSE(SaveOptionAna(ana, s));
    EXPECT_EQ(s.ARECMODE, 2);
    // A cleared date flag is stored as INTIME 0.
    EXPECT_EQ(s.INTIME, 0);

    OptionOpInput op{true, false, true, true, true, "60", 11};
    ASSERT_FALSE(SaveOptionOp(op, s));
    EXPECT_EQ(s.DCPURATE, 1);
    EXPECT_EQ(s.DHDDRATE, 0);
    EXPECT_EQ(s.AUTOCONNECT, 1);
    EXPECT_EQ(s.EVFLAG, 0b111);  // bit 0 set, the others kept
    EXPECT_EQ(s.SCROLLVIEW, 1);
    EXPECT_EQ(s.LSMONTH, 12);
    op.marks = false;
    op.scroll = false;
    op.logMonthIndex = 0;
    ASSERT_FALSE(SaveOptionOp(op, s));
    EXPECT_EQ(s.EVFLAG, 0b110);
    EXPECT_EQ(s.LSMONTH, 1);
    // The interval is checked while scrolling is off too.
    op.scrollInterval = "0";
    EXPECT_TRUE(SaveOptionOp(op, s));
}

// Saving stops at the first refused field, and nothing is rolled back. FRAMERATE, RECMODE and
// N_MBSEC were already written when post-seconds "11" failed its 0 to 10 range, so a caller cannot
// take the block as untouched after a refusal.
TEST_F(OptionDlgCheckTest, ValuesThatPassedBeforeARefusalStayStored) {
    SettingsBlock s;
    OptionNetInput net = m_pages.net;
    net.frameRate = "25";
    net.recordRadio = 2;
    net.postSeconds = "11";
    const std::optional<OptionRefusal> refusal = SaveOptionNet(net, s);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, OptionField::PostSeconds);
    EXPECT_EQ(s.FRAMERATE, 25);
    EXPECT_EQ(s.RECMODE, 2);
    EXPECT_EQ(s.N_MBSEC, 3);
    // A fresh block is expected to hold 0 here.
    EXPECT_EQ(s.N_MSENSPER, 0);  // after the refusal: not read
}

// Each refusal names its own reason; the folder's length keeps the dialog's "(3 ～ 255)".
TEST_F(OptionDlgCheckTest, RecordingFoldersMustBeAbsoluteDirectoriesOtherThanTheRoot) {
    // An existing plain file, to be refused both as a folder and as the parent of a folder.
    const std::string file = m_root + "/plain-file";
    testenv::WriteFile(file, "x");
    // A link to "/" must be refused as the root, so the check follows links before comparing.
    const std::string linkToRoot = m_root + "/to-root";
    fs::create_symlink("/", linkToRoot);
    const std::string closed = m_root + "/closed";
    fs::create_directory(closed);
    // Read and search but no write, so no folder can be made below it.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    // Reasons are appended to a prefix that names the control. The length is checked before the
    // root: "/" fails on length, while "///" passes the length check and then fails as the root.
    const char* const length = "(3 ～ 255)";
    const char* const relative = "(/ で始まる絶対パスを指定してください)";
    const char* const root = "(/ そのものは指定できません)";
    const char* const notAFolder = "(フォルダではありません)";
    struct Case {
        std::optional<std::string> typed;
        std::optional<std::string> stored;  // nullopt: refused with the reason
        const char* reason;
    };
    // Accepted folders are stored normalized: repeated slashes, "." and ".." are folded and a
    // trailing slash is dropped. The two long cases sit on the limit: the size of m_root, plus 1
    // for the slash, plus 255 minus that size minus 1, comes to exactly 255 bytes and passes,
    // while one more 'x' makes 256 and is refused.
    std::vector<Case> cases = {
        {m_root + "/a", m_root + "/a", ""},
        {m_root + "/b/", m_root + "/b", ""},
        {m_root + "//c/./d/../e", m_root + "/c/e", ""},
        {m_root + "/new/nested/folder", m_root + "/new/nested/folder", ""},
        {m_root + Mb("/録画"), m_root + Mb("/録画"), ""},
        {std::string("/a"), std::nullopt, length},
        {std::string("relative/dir"), std::nullopt, relative},
        {std::string("C:\\rec"), std::nullopt, relative},
        {std::string("/"), std::nullopt, length},
        {std::string("///"), std::nullopt, root},
        {std::string("/tmp/.."), std::nullopt, root},
        {linkToRoot, std::nullopt, root},
        {file, std::nullopt, notAFolder},
        {file + "/below", std::nullopt, notAFolder},
        {m_root + "/line\nbreak", std::nullopt, "(制御文字は使えません)"},
        {std::nullopt, std::nullopt, length},
        {m_root + "/" + std::string(255 - m_root.size() - 1, 'x'), m_root + "/" + std::string(255 - m_root.size() - 1, 'x'), ""},
        {m_root + "/" + std::string(255 - m_root.size(), 'x'), std::nullopt, length},
    };
    // A process with effective user id 0 can write into the closed folder, so this refusal is only
    // expected for other users.
    if (::geteuid() != 0)  // root may write anywhere
        cases.push_back({closed + "/rec", std::nullopt, "(フォルダを作成できません)"});
    for (const Case& c : cases) {
        OptionDirInput in = m_pages.dir;
        in.homes[0] = c.typed;
        SettingsBlock s;
        // The old value must survive every refused case.
        s.HOMED = "before";
        const std::optional<OptionRefusal> refusal = SaveOptionDir(in, s);
        const std::string where = c.typed ? *c.typed : "not CP932";
        if (c.stored) {
            EXPECT_FALSE(refusal) << where;
            EXPECT_EQ(s.HOMED, *c.stored) << where;
        } else {
            ASSERT_TRUE(refusal) << where;
            EXPECT_EQ(refusal->field, OptionField::Home1) << where;
            EXPECT_EQ(refusal->message, Mb("ホームディレクトリ1が不正です。") + Mb(c.reason)) << where;
            EXPECT_EQ(s.HOMED, "before") << where;
        }
    }
    // Checking makes nothing; the folders of stored settings are made afterwards.
    EXPECT_FALSE(fs::exists(m_root + "/a"));
    EXPECT_FALSE(fs::exists(m_root + "/new"));
    // Gives the owner full access to the closed folder again after the checks.
    fs::permissions(closed, fs::perms::owner_all);
}

// MakeRecordingFolders makes every non-empty folder held in the settings. It returns a refusal for
// the first one it cannot make, yet the others still end up made.
TEST_F(OptionDlgCheckTest, MakingTheFoldersOfStoredSettingsNamesTheFirstThatCannotBeMade) {
    SettingsBlock s;
    s.HOMED = m_root + "/home/deep";
    s.HOMED3 = m_root + Mb("/録画3");
    s.MIRRORD = m_root + "/mirror";
    s.MIRRORD2 = std::string("/proc/kavorn-test-no-such-folder/rec");  // no folder can be made in /proc
    EXPECT_EQ(MakeRecordingFolders(s)->message, Mb("ミラーディレクトリ2を作成できませんでした。"));
    // A second call gives the same refusal, so folders that already exist are not counted as
    // failures.
    EXPECT_EQ(MakeRecordingFolders(s)->field, OptionField::Mirror2);
    for (const char* made : {"/home/deep", "/mirror"}) EXPECT_TRUE(fs::is_directory(m_root + made)) << made;
    // The folder is looked for under its TextCodec::ToFsName form, which is where the made folder
    // appears.
    EXPECT_TRUE(fs::is_directory(TextCodec::ToFsName(m_root + Mb("/録画3"))));
    s.MIRRORD2.clear();
    // An empty entry is skipped, so once MIRRORD2 is cleared every folder can be made.
    EXPECT_FALSE(MakeRecordingFolders(s));
}

// Only home 1 may not be empty. The other homes follow the same path rules when set. A mirror is
// refused when it is the same folder as any home, whether by a trailing slash or through a link. A
// mirror inside a home passes.
TEST_F(OptionDlgCheckTest, OnlyTheFirstHomeIsRequiredAndAMirrorIsNoHome) {
    using F = OptionField;
    fs::create_directories(m_root + "/home2");
    // The link makes a mirror that names home 2 only through a link, so the comparison has to
    // resolve it.
    fs::create_symlink(m_root + "/home2", m_root + "/link-to-home2");
    struct Case {
        const char* what;
        std::function<void(OptionDirInput&)> change;
        std::optional<F> refused;
        const char* message;
    } cases[] = {
        {"empty optional folders", [](OptionDirInput&) {}, std::nullopt, ""},
        {"no home 1", [](OptionDirInput& in) { in.homes[0] = ""; }, F::Home1, "ホームディレクトリ1が不正です。(3 ～ 255)"},
        {"relative home 2", [](OptionDirInput& in) { in.homes[1] = "rec"; }, F::Home2,
         "ホームディレクトリ2が不正です。(/ で始まる絶対パスを指定してください)"},
        {"home 3 the root", [](OptionDirInput& in) { in.homes[2] = "//."; }, F::Home3,
         "ホームディレクトリ3が不正です。(/ そのものは指定できません)"},
        {"mirror 1 the home", [this](OptionDirInput& in) { in.mirrors[0] = m_root + "/home/"; }, F::Mirror1,
         "ミラーディレクトリ1が不正です。(ホームディレクトリと同じフォルダです)"},
        {"relative mirror 1", [](OptionDirInput& in) { in.mirrors[0] = "mirror"; }, F::Mirror1,
         "ミラーディレクトリ1が不正です。(/ で始まる絶対パスを指定してください)"},
        {"mirror 2 another home", [this](OptionDirInput& in) {
             in.homes[1] = m_root + "/home2";
             in.mirrors[1] = m_root + "/home";
         }, F::Mirror2, "ミラーディレクトリ2が不正です。(ホームディレクトリと同じフォルダです)"},
        {"mirror 3 a link to a home", [this](OptionDirInput& in) {
             in.homes[1] = m_root + "/home2";
             in.mirrors[2] = m_root + "/link-to-home2";
         }, F::Mirror3, "ミラーディレクトリ3が不正です。(ホームディレクトリと同じフォルダです)"},
        {"mirror inside the home", [this](OptionDirInput& in) { in.mirrors[0] = m_root + "/home/mirror"; }, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        OptionDirInput in = m_pages.dir;
        c.change(in);
        SettingsBlock s;
        const std::optional<OptionRefusal> refusal = SaveOptionDir(in, s);
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << c.what;
        if (!refusal) continue;
        EXPECT_EQ(refusal->field, *c.refused) << c.what;
        EXPECT_EQ(refusal->message, Mb(c.message)) << c.what;
        EXPECT_EQ(s.LIMITS, 0) << c.what;  // checked after the folders: not reached
    }
    // A passing save overwrites every folder field, so an empty home 2 replaces the old "old" with
    // an empty string.
    OptionDirInput in = m_pages.dir;
    SettingsBlock s;
    s.HOMED2 = "old";
    ASSERT_FALSE(SaveOptionDir(in, s));
    EXPECT_EQ(s.HOMED, m_root + "/home");
    EXPECT_EQ(s.HOMED2, "");
    EXPECT_EQ(s.MIRRORD, m_root + "/mirror");
    EXPECT_EQ(s.LIMITS, 90);
    EXPECT_EQ(s.LIMITD, 30);
}

// OptionNumberText shows the int as an unsigned 32-bit number, so -1 becomes the largest such
// value. LogMonthIndex turns months 1 to 12 into indexes 0 to 11 and clamps the rest: 0 and -5
// give 0, while 13 and 400 give 11.
TEST(OptionDlgView, NumbersShowUnsignedAndTheLogPeriodIsClamped) {
    EXPECT_EQ(OptionNumberText(25), "25");
    EXPECT_EQ(OptionNumberText(-1), "4294967295");
    const std::pair<int, int> months[] = {{1, 0}, {3, 2}, {12, 11}, {0, 0}, {-5, 0}, {13, 11}, {400, 11}};
    for (const auto& [lsmonth, index] : months) EXPECT_EQ(LogMonthIndex(lsmonth), index) << lsmonth;
}
