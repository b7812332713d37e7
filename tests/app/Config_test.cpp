#include "app/Config.h"

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/Share.h"
#include "platform/Profile.h"
#include "platform/Secret.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ::unlink(CConfig::SettingsPath().c_str()); }
    void TearDown() override { ::unlink(CConfig::SettingsPath().c_str()); }

    static void WriteIni(const std::string& text) { testenv::WriteFile(CConfig::SettingsPath(), text); }
    static std::string Ini() { return testenv::ReadFile(CConfig::SettingsPath()); }
    static void Load() { CConfig().Load(); }
};

// Keys of the file in the order of a save.
std::vector<std::string> KeysInFile(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        auto eq = line.find('=');
        if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return keys;
}

}  // namespace

TEST_F(ConfigTest, NoFileGivesTheBuiltInDefaultsAndCreatesNothing) {
    Load();
    EXPECT_EQ(g_Settings.FRAMERATE, 10);
    EXPECT_EQ(g_Settings.RDFPS, 3);
    EXPECT_EQ(g_Settings.VIEW, 4);
    EXPECT_EQ(g_Settings.POLING, 1);
    EXPECT_EQ(g_Settings.POLINGTIME, 300);
    EXPECT_EQ(g_Settings.TIMEOUT, 200);
    EXPECT_EQ(g_Settings.RETRY, 2);
    EXPECT_EQ(g_Settings.HOMED, CConfig::GetAppDir());
    EXPECT_EQ(g_Settings.NOWDIR, CConfig::GetAppDir());
    EXPECT_EQ(g_Settings.HOMED, TextCodec::FromFsName(testenv::Home()));
    EXPECT_EQ(g_Settings.EVFLAG & 1, 1);
    EXPECT_EQ(g_Settings.BNAME, "kavor");
    EXPECT_EQ(g_Settings.JPEGQUA, 30);
    EXPECT_EQ(g_Settings.PJPGSIZE, 640);
    EXPECT_EQ(g_Settings.MU, "orima-kesten");
    EXPECT_FALSE(g_Settings.SNTPSERVERADR.empty());
    EXPECT_EQ(g_Settings.MP, "");
    EXPECT_EQ(g_Settings.g_nCtlBarWidth, 244);
    EXPECT_EQ(g_Settings.g_bToolBarShown, 1);
    EXPECT_EQ(g_Settings.g_nSelectedCamera, 1);
    const int defaults[5] = {0, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_Settings.g_NewNetCameraDefaults[i], defaults[i]);
    EXPECT_FALSE(testenv::FileExists(CConfig::SettingsPath()));
    // Workers see what was loaded.
    EXPECT_EQ(SettingsSnapshot()->FRAMERATE, 10);
}

TEST_F(ConfigTest, MissingKeysTakeTheirDefaultsAndFixUps) {
    WriteIni("[INIT]\r\nBCODE=7\r\n");
    Load();
    struct Case {
        const char* key;
        int value;
        int expected;
    } cases[] = {
        {"RDFPS", g_Settings.RDFPS, 1},         {"WDOGTIME", g_Settings.WDOGTIME, 60}, {"SNTPWAIT", g_Settings.SNTPWAIT, 1},
        {"MPIXEL", g_Settings.MPIXEL, 100},     {"PSPEED", g_Settings.PSPEED, 1},      {"PSPEEDL", g_Settings.PSPEEDL, 1},
        {"PSPEEDH", g_Settings.PSPEEDH, 11},    {"JPEGQUA", g_Settings.JPEGQUA, 100},  {"FRAMERATE", g_Settings.FRAMERATE, 0},
        {"VIEW", g_Settings.VIEW, 0},           {"LIMTIM", g_Settings.LIMTIM, 600},    {"LIMCNT", g_Settings.LIMCNT, 10},
        {"LIMTIMENA", g_Settings.LIMTIMENA, 1}, {"PICPER", g_Settings.PICPER, 100},    {"SCROLLVIEWTIME", g_Settings.SCROLLVIEWTIME, 3},
        {"LSMONTH", g_Settings.LSMONTH, 3},     {"EVFLAG", g_Settings.EVFLAG, 0},      {"BCODE", g_Settings.BCODE, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.key;
    EXPECT_EQ(g_Settings.BNAME, "0");
    EXPECT_EQ(g_Settings.HOMED, "");
    EXPECT_EQ(g_Settings.MU, "orima-kesten");
    EXPECT_EQ(g_Settings.SNTPSERVERADR, CConfig::kBuiltinTimeServer);
}

TEST_F(ConfigTest, PollingValuesAreKeptInTheRangesOfTheirDialog) {
    struct Case {
        const char* line;  // the three keys as the file gives them
        int interval, retry, timeout;
    } cases[] = {
        {"", 300, 0, 10},  // missing keys: no poll every second, one attempt
        {"POLINGTIME=0\r\nRETRY=0\r\nTIMEOUT=0\r\n", 300, 0, 10},
        {"POLINGTIME=-5\r\nRETRY=-1\r\nTIMEOUT=-200\r\n", 300, 0, 10},
        {"POLINGTIME=1\r\nRETRY=60\r\nTIMEOUT=60000\r\n", 1, 60, 60000},
        {"POLINGTIME=70000\r\nRETRY=61\r\nTIMEOUT=60001\r\n", 65535, 60, 60000},
        {"POLINGTIME=120\r\nRETRY=3\r\nTIMEOUT=500\r\n", 120, 3, 500},
    };
    for (const Case& c : cases) {
        WriteIni(std::string("[INIT]\r\n") + c.line);
        Load();
        EXPECT_EQ(g_Settings.POLINGTIME, c.interval) << c.line;
        EXPECT_EQ(g_Settings.RETRY, c.retry) << c.line;
        EXPECT_EQ(g_Settings.TIMEOUT, c.timeout) << c.line;
        EXPECT_EQ(SettingsSnapshot()->POLINGTIME, c.interval) << c.line;
    }
}

TEST_F(ConfigTest, BothRecordModeKeysNameOneField) {
    WriteIni("[INIT]\r\nN_RECMODE=1\r\nRECMODE=2\r\nN_RECFTP=0\r\nRECFTP=1\r\nPJPGSIZE=100\r\n");
    Load();
    EXPECT_EQ(g_Settings.RECMODE, 2);
    EXPECT_EQ(g_Settings.RECFTP, 1);
    EXPECT_EQ(g_Settings.PJPGSIZE, 640);
    ASSERT_TRUE(CConfig().Save());
    const Profile saved = Profile::Load(CConfig::SettingsPath());
    EXPECT_EQ(saved.GetInt("INIT", "N_RECMODE", -1), 2);
    EXPECT_EQ(saved.GetInt("INIT", "RECMODE", -1), 2);
    EXPECT_EQ(saved.GetInt("INIT", "N_RECFTP", -1), 1);
    EXPECT_EQ(saved.GetInt("INIT", "RECFTP", -1), 1);
    EXPECT_EQ(saved.GetInt("INIT", "PJPGSIZE", -1), 640);
}

// Every kind of line break is saved as two tabs and read back as CR LF, with nothing
// around it lost; a tab alone in the file is a line break that keeps what follows it.
TEST_F(ConfigTest, WatchdogMessageLineBreaksRoundTripThroughTabs) {
    const struct {
        std::string message, stored, loaded;
    } saved[] = {
        {"line one\r\nline two", "line one\t\tline two", "line one\r\nline two"},
        {"a\rb", "a\t\tb", "a\r\nb"},
        {"a\nb", "a\t\tb", "a\r\nb"},
        {"a\r\n\rb\nc", "a\t\t\t\tb\t\tc", "a\r\n\r\nb\r\nc"},
        {"a\r" + Mb("表"), "a\t\t" + Mb("表"), "a\r\n" + Mb("表")},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(testing::PrintToString(c.message));
        Load();
        g_Settings.WDOGMSG = c.message;
        ASSERT_TRUE(CConfig().Save());
        EXPECT_NE(Ini().find("WDOGMSG=" + c.stored + "\r\n"), std::string::npos);
        Load();
        EXPECT_EQ(g_Settings.WDOGMSG, c.loaded);
    }
    const struct {
        std::string stored, loaded;
    } edited[] = {
        {"x\t" + Mb("ア表"), "x\r\n" + Mb("ア表")},  // the double-byte character stays whole
        {"x\tb", "x\r\nb"},
        {"x\t\t\tb", "x\r\n\r\nb"},
    };
    for (const auto& c : edited) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        WriteIni("[INIT]\r\nWDOGMSG=" + c.stored + "\r\n");
        Load();
        EXPECT_EQ(g_Settings.WDOGMSG, c.loaded);
    }
}

TEST_F(ConfigTest, SaveWritesEverySavedKeyInOrderAndKeepsOtherLines) {
    WriteIni("[INIT]\r\nMYKEY=kept\r\nRECLOG=1\r\nMU=someone\r\nMP=x\r\nNOWDIR=/old\r\n[EXTRA]\r\nA=b\r\n");
    Load();
    EXPECT_EQ(g_Settings.RECLOG, 1);
    g_Settings.BNAME = Mb("本社カメラ");
    g_Settings.NOWDIR = "/changed";
    ASSERT_TRUE(CConfig().Save());
    const std::string text = Ini();
    // CP932 on disk.
    EXPECT_NE(text.find("BNAME=" + Mb("本社カメラ") + "\r\n"), std::string::npos);
    // Keys the save does not write keep their lines as they were; MP only turns protected.
    for (const char* line : {"MYKEY=kept", "RECLOG=1", "MU=someone", "NOWDIR=/old", "A=b"})
        EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line;
    EXPECT_TRUE(Secret::IsProtected(*Profile::Load(CConfig::SettingsPath()).Find("INIT", "MP")));

    const std::vector<std::string> saved = {
        "BCODE", "BNAME", "VIEW", "VIEWSUB", "FRAMERATE", "RDFPS", "RESOLUTION", "QUALITY", "CTLVIEW", "N_RECMODE",
        "N_RECFTP", "N_MBSEC", "N_MASEC", "N_MSENSPER", "FTPPORT", "FTPTIMEOUT", "FTPMAXUSER", "POLING", "POLINGTIME",
        "TIMEOUT", "RETRY", "AUTOCONNECT", "DCPURATE", "DHDDRATE", "RECMODE", "RECFTP", "HOMED", "HOMED2", "HOMED3",
        "MIRRORD", "MIRRORD2", "MIRRORD3", "LIMITD", "LIMITS", "JPEGQUA", "ARECMODE", "AFRAMERATE", "MFS", "MBEFORESEC",
        "MAFTERSEC", "SENS", "INTIME", "WDOG", "WDOGTIME", "WDOGMSG", "WDOGMODE", "WDOGNOTIFY", "SCROLLVIEW",
        "SCROLLVIEWTIME", "SNTPC", "SNTPS", "SNTPSERVERADR", "SNTPWAIT", "EVFLAG", "FSSAVE", "FSFPS", "FSSPER", "MANAGE",
        "MPIXEL", "SCSIZE", "LSMONTH", "PSPEED", "PSPEEDL", "PSPEEDH", "PJPGSIZE", "DISPRECTIM"};
    const std::vector<std::string> mail = {"SMTPSVR", "POPEBL", "POPSVR", "USERID", "PSW", "MAILFROM", "MAILTO1", "MAILTO2",
                                           "MAILTO3", "SUBJECT", "LIMTIMENA", "LIMTIM", "LIMCNTENA", "LIMCNT", "PICRESIZE", "PICPER"};
    // The INIT section: its old keys first (in place), then the new ones in table order.
    std::vector<std::string> expectedInit = {"MYKEY", "RECLOG", "MU", "MP", "NOWDIR"};
    expectedInit.insert(expectedInit.end(), saved.begin(), saved.end());
    std::vector<std::string> expected = expectedInit;
    expected.push_back("A");
    expected.insert(expected.end(), mail.begin(), mail.end());
    EXPECT_EQ(KeysInFile(text), expected);

    // Reading back gives the same block.
    SettingsBlock before = g_Settings;
    Load();
    EXPECT_EQ(g_Settings.BNAME, before.BNAME);
    EXPECT_EQ(g_Settings.HOMED, before.HOMED);
    EXPECT_EQ(g_Settings.LIMTIM, before.LIMTIM);
    EXPECT_EQ(g_Settings.NOWDIR, "/old");
    CConfig().SaveNowDir();
    EXPECT_NE(Ini().find("NOWDIR=/old\r\n"), std::string::npos);
}

// The playback folder shown from a fresh start (the program folder) is kept by the first
// save; after that only the playback bar's own folder changes write NOWDIR.
TEST_F(ConfigTest, TheFirstSaveKeepsThePlaybackFolderShownAndLaterSavesLeaveIt) {
    Load();
    ASSERT_EQ(g_Settings.NOWDIR, CConfig::GetAppDir());
    ASSERT_TRUE(CConfig().Save());
    EXPECT_NE(Ini().find("NOWDIR=" + CConfig::GetAppDir() + "\r\n"), std::string::npos);
    Load();
    EXPECT_EQ(g_Settings.NOWDIR, CConfig::GetAppDir());

    g_Settings.NOWDIR = "/chosen/with/the/browse/button";
    ASSERT_TRUE(CConfig().Save());
    Load();
    EXPECT_EQ(g_Settings.NOWDIR, CConfig::GetAppDir());
}

// A file without a playback folder (an older installation's) starts in its recording
// home, or in the program folder when it names none, and the first save keeps that; a
// stored folder stays.
TEST_F(ConfigTest, AFileWithoutAPlaybackFolderStartsInTheHome) {
    struct Case {
        const char* ini;
        std::string shown;
    } cases[] = {
        {"[INIT]\r\nHOMED=/data/rec\r\n", "/data/rec"},
        {"[INIT]\r\nHOMED=/data/rec\r\nNOWDIR=\r\n", "/data/rec"},
        {"[INIT]\r\nBCODE=1\r\n", CConfig::GetAppDir()},
        {"[INIT]\r\nHOMED=/data/rec\r\nNOWDIR=/data/rec/cam1\r\n", "/data/rec/cam1"},
    };
    for (const Case& c : cases) {
        WriteIni(c.ini);
        Load();
        EXPECT_EQ(g_Settings.NOWDIR, c.shown) << c.ini;
    }
    WriteIni("[INIT]\r\nHOMED=/data/rec\r\n");
    Load();
    ASSERT_TRUE(CConfig().Save());
    EXPECT_NE(Ini().find("NOWDIR=/data/rec\r\n"), std::string::npos);
}

TEST_F(ConfigTest, MailPasswordIsNeverSavedInTheClear) {
    WriteIni("[MAIL]\r\nPSW=oldclear\r\n");
    Load();
    EXPECT_EQ(g_Settings.PSW, "oldclear");  // a clear value from an old file is read
    ASSERT_TRUE(CConfig().Save());
    EXPECT_EQ(Ini().find("oldclear"), std::string::npos);
    const Profile saved = Profile::Load(CConfig::SettingsPath());
    EXPECT_TRUE(Secret::IsProtected(*saved.Find("MAIL", "PSW")));

    // A long password survives although its protected form is far longer than the field.
    g_Settings.PSW = std::string(127, 'x');
    ASSERT_TRUE(CConfig().Save());
    Load();
    EXPECT_EQ(g_Settings.PSW, std::string(127, 'x'));
}

// A stored password that cannot be opened (the key file lost, another user's file) is
// written back as it was read, until the operator gives a new one.
TEST_F(ConfigTest, AMailPasswordThatCannotBeOpenedIsKeptAsStored) {
    const std::string foreign = std::string(Secret::kMarker) + "b3RoZXIga2V5LCBvdGhlciBub25jZSwgb3RoZXIgYm94IGJ5dGVz";
    ASSERT_FALSE(Secret::Unprotect(foreign).has_value());
    WriteIni("[MAIL]\r\nPSW=" + foreign + "\r\n");
    Load();
    EXPECT_EQ(g_Settings.PSW, "");
    ASSERT_TRUE(CConfig().Save());
    EXPECT_EQ(*Profile::Load(CConfig::SettingsPath()).Find("MAIL", "PSW"), foreign);

    g_Settings.PSW = "typed";
    ASSERT_TRUE(CConfig().Save());
    EXPECT_EQ(Secret::Unprotect(*Profile::Load(CConfig::SettingsPath()).Find("MAIL", "PSW")), "typed");
    g_Settings.PSW.clear();
    ASSERT_TRUE(CConfig().Save());
    Load();
    EXPECT_EQ(g_Settings.PSW, "");
    EXPECT_NE(*Profile::Load(CConfig::SettingsPath()).Find("MAIL", "PSW"), foreign);
}

TEST_F(ConfigTest, CameraPasswordSettingIsReadInBothFormsAndNeverWritten) {
    WriteIni("[INIT]\r\nMP=" + *Secret::Protect("campass") + "\r\nMU=\r\nSNTPSERVERADR=\r\n");
    Load();
    EXPECT_EQ(g_Settings.MP, "campass");
    EXPECT_EQ(g_Settings.MU, "orima-kesten");
    EXPECT_EQ(g_Settings.SNTPSERVERADR, CConfig::kBuiltinTimeServer);
    WriteIni("[INIT]\r\nMP=plain\r\n");
    Load();
    EXPECT_EQ(g_Settings.MP, "plain");
    ::unlink(CConfig::SettingsPath().c_str());
    ASSERT_TRUE(CConfig().Save());
    const std::string text = Ini();
    EXPECT_EQ(text.find("MP="), std::string::npos);
    EXPECT_EQ(text.find("MU="), std::string::npos);
    EXPECT_EQ(text.find("RECLOG="), std::string::npos);
}

TEST_F(ConfigTest, FtpCameraLoginUserDefaultsToTheBuiltInNameCanBeEmptiedAndIsNeverWritten) {
    struct Case {
        const char* ini;  // nullptr: no settings file
        const char* expected;
    } cases[] = {
        {nullptr, "byfsyxj"},
        {"[INIT]\r\nBCODE=1\r\n", "byfsyxj"},
        {"[INIT]\r\nFTPCAMUSER=upload\r\n", "upload"},
        {"[INIT]\r\nFTPCAMUSER=\r\n", ""},  // the camera login switched off
    };
    for (const Case& c : cases) {
        ::unlink(CConfig::SettingsPath().c_str());
        if (c.ini) WriteIni(c.ini);
        Load();
        EXPECT_EQ(g_Settings.FTPCAMUSER, c.expected) << (c.ini ? c.ini : "no file");
    }
    ::unlink(CConfig::SettingsPath().c_str());
    ASSERT_TRUE(CConfig().Save());
    EXPECT_EQ(Ini().find("FTPCAMUSER="), std::string::npos);
}

TEST_F(ConfigTest, ACameraPasswordSettingInTheClearIsProtectedByTheNextSave) {
    const std::string stored = *Secret::Protect("campass");
    for (const std::string& mp : {std::string("plain"), stored, std::string()}) {
        SCOPED_TRACE(mp);
        WriteIni("[INIT]\r\nMU=admin\r\nMP=" + mp + "\r\n");
        Load();
        g_Settings.MP = "changed in memory";  // never saved from memory
        ASSERT_TRUE(CConfig().Save());
        const std::optional<std::string> line = Profile::Load(CConfig::SettingsPath()).Find("INIT", "MP");
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(Ini().find("plain"), std::string::npos);
        EXPECT_NE(Ini().find("MU=admin\r\n"), std::string::npos);
        if (mp.empty()) {
            EXPECT_EQ(*line, "");
        } else {
            EXPECT_TRUE(Secret::IsProtected(*line));
            if (mp == stored) {
                EXPECT_EQ(*line, stored);  // left as it was
            }
        }
        Load();
        EXPECT_EQ(g_Settings.MP, mp.empty() ? "" : mp == stored ? "campass" : "plain");
    }
}

TEST_F(ConfigTest, DamagedFileGivesDefaultsAndLongTextsAreCut) {
    std::string junk = "\x01\x02[INIT\r\n\xFF\xFE=\x80\r\n=\r\n[INIT]\r\nVIEW=9\r\nBNAME=";
    junk += std::string(121, 'a') + Mb("カメラカメラ") + "\r\n";
    junk += "HOMED=" + std::string(600, 'h') + "\r\n";
    junk += std::string("\0\0\0garbage", 10);
    WriteIni(junk);
    Load();
    EXPECT_EQ(g_Settings.VIEW, 9);
    // The site name's 128 bytes, less the half of a character.
    EXPECT_EQ(g_Settings.BNAME, std::string(121, 'a') + Mb("カメラ"));
    EXPECT_EQ(g_Settings.HOMED.size(), 512u);
    EXPECT_EQ(g_Settings.RDFPS, 1);
}

// A program folder whose name CP932 cannot hold gives default folders that exist, in
// memory and after a save and a new load.
TEST_F(ConfigTest, ProgramFolderOutsideTheCodePageGivesFoldersThatExist) {
    const std::string folder = testenv::MakeTempDir("home") + "/caf\xC3\xA9/kavorn";
    std::filesystem::create_directories(folder);
    const std::string home = std::getenv("KAVORN_HOME");
    ::setenv("KAVORN_HOME", folder.c_str(), 1);
    Load();
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.HOMED), folder);
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.NOWDIR), folder);
    EXPECT_EQ(CheckRecordingDir(g_Settings.HOMED, "", "", g_Settings.HOMED, "cam"), kRecDirOk);
    ASSERT_TRUE(CConfig().Save());
    ASSERT_TRUE(CConfig().SaveNowDir());
    Load();
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.HOMED), folder);
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.NOWDIR), folder);
    ::setenv("KAVORN_HOME", home.c_str(), 1);
}

// A save that cannot write the file keeps what is there and is told once, in a posted box
// and a log line naming the file and why, until a save goes again; a command that shows
// its own box gets the same text every time, and that counts as told.
TEST_F(ConfigTest, ARefusedSaveIsToldOnceUntilASaveGoes) {
    Load();
    const std::string path = CConfig::SettingsPath();
    const std::string detail = " [" + path + "] Is a directory";
    const std::string line = "CConfig: Kavorn.ini cannot be written; settings not saved" + detail;
    const std::string box = Mb("設定の保存に失敗しました。") + detail;
    const int before = CountLogLines(line);
    DefaultUserNotices().TakeMessages();
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);  // Kavorn.ini as a folder

    EXPECT_FALSE(CConfig().Save());
    EXPECT_FALSE(CConfig().SaveNowDir());
    EXPECT_EQ(CConfig().SaveForCommand(), box);
    std::vector<MessageNotice> told = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, box);
    EXPECT_EQ(told[0].icon, NoticeIcon::Error);
    EXPECT_EQ(CountLogLines(line), before + 1);

    ::rmdir(path.c_str());
    EXPECT_EQ(CConfig().SaveForCommand(), std::nullopt);
    EXPECT_TRUE(testenv::FileExists(path));
    ::unlink(path.c_str());
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(CConfig().SaveForCommand(), box);
    EXPECT_FALSE(CConfig().Save());
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());  // the command's box told it
    EXPECT_EQ(CountLogLines(line), before + 2);
    ::rmdir(path.c_str());
    EXPECT_TRUE(CConfig().Save());
}

// At start-up a program folder in which no file can be made (another user's) is told
// with its reason. Root makes files anywhere, so the check runs as nobody in a child.
TEST_F(ConfigTest, AProgramFolderOfAnotherUserIsToldWithItsReason) {
    const std::string folder = testenv::MakeTempDir("theirs");
    ::chmod(folder.c_str(), 0555);
    const std::string home = testenv::Home();
    ::setenv("KAVORN_HOME", folder.c_str(), 1);
    std::optional<std::string> told;
    if (::geteuid() != 0) {
        told = CConfig::AppDirTrouble();
    } else {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            const std::optional<std::string> text = CConfig::AppDirTrouble();
            const std::string bytes = text ? *text : std::string();
            const bool written = ::write(channel[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        std::string bytes;
        char buffer[512];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (!bytes.empty()) told = bytes;
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(told, Mb("プログラムフォルダに書き込めないため、設定とデータファイルを保存できません。") + " [" + folder + "] Permission denied");
    EXPECT_EQ(CConfig::AppDirTrouble(), std::nullopt);  // now that it can be written
    ::setenv("KAVORN_HOME", home.c_str(), 1);
}

TEST_F(ConfigTest, TheSntpIntervalIsKeptWithinTheDialogsRange) {
    const struct {
        const char* text;
        int days;
    } cases[] = {{"0", 1}, {"1", 1}, {"60", 60}, {"61", 60}, {"-3", 1}, {"2147483647", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteIni(std::string("[INIT]\r\nSNTPWAIT=") + c.text + "\r\n");
        Load();
        EXPECT_EQ(g_Settings.SNTPWAIT, c.days);
    }
}

// PICPER is read into the mail dialog's range, which the mail pass and the dialog both use.
TEST_F(ConfigTest, ThePicturePercentIsKeptWithinTheMailDialogsRange) {
    const struct {
        const char* text;
        int percent;
    } cases[] = {{"0", 10}, {"5", 10}, {"10", 10}, {"55", 55}, {"100", 100}, {"101", 100}, {"-3", 10}, {"2147483647", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteIni(std::string("[MAIL]\r\nPICPER=") + c.text + "\r\n");
        Load();
        EXPECT_EQ(g_Settings.PICPER, c.percent);
        EXPECT_EQ(SettingsSnapshot()->PICPER, c.percent);
    }
}
