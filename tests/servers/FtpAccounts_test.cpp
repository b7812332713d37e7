// FTP accounts: what they may do, the store's lookups, users.dat round trips and the
// account dialog's checks.

#include "FtpTestSupport.h"

#include "platform/ProgramDir.h"
#include "platform/Secret.h"
#include "platform/TextCodec.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpUserCheck.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Builds an account with only name, password and a home under /srv/ftp named after the user,
// leaving every right at CUser's default; tests that need a home that exists set homeDir
// themselves.
CUser Account(const std::string& name, const std::string& password) {
    CUser u;
    u.name = name;
    u.password = password;
    u.homeDir = "/srv/ftp/" + name;
    return u;
}

// Fixture for the tests that touch users.dat: each starts with no file, so a store reads only what
// that test saved.
class FtpAccounts : public ::testing::Test {
protected:
    // std::remove's error when the file is absent is ignored, so a first run needs no file.
    void SetUp() override { std::remove(ProgramDir::FsJoin("users.dat").c_str()); }
};

}  // namespace

// What an account may do once logged in: one made as the dialog makes it, and one
// whose stored download and upload rights are 0 (files of earlier versions hold them),
// which still downloads and uploads.
TEST_F(FtpAccounts, NewAndStoredAccountsMayListDownloadAndUploadButNotDeleteOrMake) {
    // CWD Cam1, SIZE file.txt and the final existence check rely on what this tree puts in the
    // home folder.
    ftptest::HomeTree t;
    CUser made;  // as the account dialog makes it: name, password, folders
    made.name = "cam1";
    made.password = "pw";
    made.homeDir = t.home;
    CUser stored = made;
    stored.name = "old";
    // Chained assignment zeroes both rights; the steps below still expect RETR and STOR to open
    // transfers for this account.
    stored.downloadRight = stored.uploadRight = 0;
    {
        // The writer lives only in this block, and SetData writes users.dat, so the sessions below
        // see both accounts only by loading the file.
        CFTPUserManager writer;
        writer.SetData({made, stored});
    }
    // The copy gave both accounts the password "pw", so one script serves both.
    for (const char* name : {"cam1", "old"}) {
        ftptest::Session s;
        // A new Session for each account keeps one login's current directory from reaching the
        // next; its store loads users.dat, and 1 is the success value.
        ASSERT_EQ(s.host.users.SerializeFile(false), 1);
        s.Say(std::string("USER ") + name);
        ASSERT_EQ(s.Say("PASS pw"), "230 User successfully logged in.") << name;
        // Each step pairs a command with the start of its expected reply; the reply to CWD Cam1
        // names the folder as "/cam1".
        const struct {
            const char* line;
            const char* reply;
        } steps[] = {
            {"CWD Cam1", "250 \"/cam1\" is current directory."},
            {"CDUP", "250 \"/\" is current directory."},
            {"SIZE file.txt", "213 10"},
            {"RETR file.txt", "150 Opening BINARY mode data connection for file transfer."},
            {"STOR up.jpg", "150 Opening BINARY mode data connection for file transfer."},
            {"DELE file.txt", "550 Permission denied."},
            {"RMD Twin", "550 Permission denied."},
            {"MKD made", "550 Can't create directory. Permission denied."},
        };
        for (const auto& step : steps) {
            // Only the first strlen(reply) characters are compared, e.g. 6 for "213 10"; substr on
            // a shorter reply returns it whole, so the check fails instead of throwing.
            EXPECT_EQ(s.Say(step.line).substr(0, std::strlen(step.reply)), step.reply) << name << ": " << step.line;
            // Closes whatever transfer the step opened, with no data, and runs the control
            // connection once, so the next command gets its own reply; it runs after every step,
            // transfer or not.
            s.control.FinishTransfer({});
            s.control.Tick();
        }
    }
    // DELE and MKD were refused, so file.txt must remain and no "made" folder may appear.
    EXPECT_TRUE(std::filesystem::exists(t.home + "/file.txt"));
    EXPECT_FALSE(std::filesystem::exists(t.home + "/made"));
}

TEST_F(FtpAccounts, LookupIgnoresCaseAndGetDataReplacesTheCallersArray) {
    CFTPUserManager store;
    store.SetData({Account("cam1", "a"), Account(Mb("ソフト"), "b"), Account("CAM1", "c")});
    CUser out = Account("untouched", "x");
    // "cam1" and "CAM1" differ only in case; the lookup returns index 0, the first match, not 2,
    // and copies that account into out.
    EXPECT_EQ(store.GetUser("Cam1", out), 0);  // the first of the two
    EXPECT_EQ(out.password, "a");
    EXPECT_EQ(store.GetUser(Mb("ソフト"), out), 1);
    out = Account("untouched", "x");
    // A miss returns -1 and leaves out as it was, which the name check proves.
    EXPECT_EQ(store.GetUser("cam2", out), -1);
    EXPECT_EQ(out.name, "untouched");

    // One element beforehand shows GetData replaces rather than appends: three stored, three
    // returned.
    std::vector<CUser> copy{Account("old", "o")};
    store.GetData(copy);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[0].name, "cam1");
}

TEST_F(FtpAccounts, SavedFileKeepsEveryFieldAndNoClearPassword) {
    CUser u = Account("cam1", "s3cret-word");
    u.downloadRight = 0;  // loaded as 1, as every account's download and upload rights
    u.uploadRight = 0;
    // deleteRight and loginRefused are set to 1 to show they survive the round trip unchanged.
    u.deleteRight = 1;
    u.loginRefused = 1;
    u.mirrorDir = "/srv/mirror";
    u.headerName = "Header";
    u.spareText = "spare";
    CFTPUserManager store;
    store.SetData({u});
    // Reading the raw file right after SetData shows SetData itself writes users.dat.
    const std::string bytes = testenv::ReadFile(ProgramDir::FsJoin("users.dat"));
    // The clear password must be absent and Secret's marker present, so the password is kept only
    // in Secret's form.
    EXPECT_EQ(bytes.find("s3cret-word"), std::string::npos);
    EXPECT_NE(bytes.find(Secret::kMarker), std::string::npos);
    // One byte precedes the header text, which is checked for exactly 38 characters from offset 1.
    EXPECT_EQ(bytes.compare(1, 38, "Vesk Soft - Sightwarden FTP User v1.00"), 0);

    CFTPUserManager again;
    // A second store with nothing in memory, so every field compared below comes from the file.
    EXPECT_EQ(again.SerializeFile(false), 1);
    std::vector<CUser> loaded;
    again.GetData(loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].downloadRight, 1);
    EXPECT_EQ(loaded[0].uploadRight, 1);
    // Rights saved as 0 load as 1, so the expectation is raised before == compares the whole
    // account.
    u.downloadRight = u.uploadRight = 1;
    EXPECT_EQ(loaded[0], u);
}

TEST(FtpUserDlgCheck, RefusesInOrderNameDuplicatePassword) {
    // A real temporary folder as home, so only name, duplicate and password decide these cases.
    const std::string home = testenv::MakeTempDir("ftpcheck");
    const std::vector<CUser> users{Account("cam1", "a"), Account("gate", "b")};
    // Optionals stand for dialog fields, nullopt being one with no value; edited is the index of
    // the account being edited, or -1 for a new one.
    struct Case {
        std::optional<std::string> name, password;
        int edited;
        FtpUserDlgField field;  // None: accepted
        const char* message;
    } cases[] = {
        {"Cam1", "pw", -1, FtpUserDlgField::Name, "設定されたユーザはすでに存在します。"},
        {"GATE", "pw", 0, FtpUserDlgField::Name, "設定されたユーザはすでに存在します。"},  // edit onto another's name
        {"cam1", "pw", 0, FtpUserDlgField::None, ""},                                    // edit keeps its own name
        {"", "pw", -1, FtpUserDlgField::Name, "ユーザ名を正しく入力してください。"},
        {"a/b", "pw", -1, FtpUserDlgField::Name, "ユーザ名を正しく入力してください。"},
        {"..", "pw", -1, FtpUserDlgField::Name, "ユーザ名を正しく入力してください。"},
        {std::nullopt, "pw", -1, FtpUserDlgField::Name, "ユーザ名を正しく入力してください。"},
        {"new", "", -1, FtpUserDlgField::Password, "パスワードを入力してください。"},
        {"Cam1", "", -1, FtpUserDlgField::Name, "設定されたユーザはすでに存在します。"},
        {Mb("表"), "pw", -1, FtpUserDlgField::None, ""},
    };
    // "Cam1" with an empty password is refused for its name, so the duplicate check comes before
    // the password check.
    for (const Case& c : cases) {
        // Fields are name, password, home and an empty mirror.
        const FtpUserCheckResult r = CheckFtpUserDlg({c.name, c.password, home, ""}, users, c.edited);
        // ok holds exactly when no field is named, and message is empty then.
        EXPECT_EQ(r.ok, c.field == FtpUserDlgField::None) << c.name.value_or("(none)");
        EXPECT_EQ(r.field, c.field) << c.name.value_or("(none)");
        EXPECT_EQ(r.message, Mb(c.message)) << c.name.value_or("(none)");
    }
}

// The folders are taken as the option dialog takes recording folders, so that a file
// has one spelling: absolute, not "/", normal, missing ones that can be made; the
// mirror may be empty. The check makes nothing, whatever it finds; the folders of a
// stored account are made afterwards.
TEST(FtpUserDlgCheck, FoldersAreAbsoluteNormalAndCheckedWithoutMaking) {
    const std::string root = testenv::MakeTempDir("ftpdirs");
    // A plain file, used both where a folder is expected and as a parent that cannot hold folders.
    const std::string file = root + "/plain";
    testenv::WriteFile(file, "x");
    // storedHome and storedMirror are the normal forms the check returns; only accepted cases are
    // compared with them.
    struct Case {
        std::optional<std::string> home, mirror;
        FtpUserDlgField field;  // None: accepted
        std::string storedHome, storedMirror;
    } cases[] = {
        {root + "/rec/", "", FtpUserDlgField::None, root + "/rec", ""},
        {root + "//rec/./a/../b//", root + "/m", FtpUserDlgField::None, root + "/rec/b", root + "/m"},
        {root + "/new/deeper", root + "/mirror/made/", FtpUserDlgField::None, root + "/new/deeper", root + "/mirror/made"},
        {"", "", FtpUserDlgField::HomeDir, "", ""},
        {"rec", "", FtpUserDlgField::HomeDir, "", ""},
        {"/", "", FtpUserDlgField::HomeDir, "", ""},
        {"//", "", FtpUserDlgField::HomeDir, "", ""},
        {"/tmp/..", "", FtpUserDlgField::HomeDir, "", ""},  // the root again
        {file, "", FtpUserDlgField::HomeDir, "", ""},
        {file + "/sub", "", FtpUserDlgField::HomeDir, "", ""},
        {std::nullopt, "", FtpUserDlgField::HomeDir, "", ""},
        {root + "/new/deeper", "./m", FtpUserDlgField::MirrorDir, "", ""},
        {root + "/new/deeper", "/", FtpUserDlgField::MirrorDir, "", ""},
        {root + "/new/deeper", file + "/m", FtpUserDlgField::MirrorDir, "", ""},
        {root + "/new/deeper", std::nullopt, FtpUserDlgField::MirrorDir, "", ""},
    };
    for (const Case& c : cases) {
        const std::string where = c.home.value_or("(none)") + " | " + c.mirror.value_or("(none)");
        // A valid name and password and no other accounts leave only the folders to decide; -1
        // marks a new account.
        const FtpUserCheckResult r = CheckFtpUserDlg({"cam1", "pw", c.home, c.mirror}, {}, -1);
        EXPECT_EQ(r.field, c.field) << where;
        EXPECT_EQ(r.ok, c.field == FtpUserDlgField::None) << where;
        // Refused cases carry no folders, so only accepted ones are compared.
        if (!r.ok) continue;
        EXPECT_EQ(r.homeDir, c.storedHome) << where;
        EXPECT_EQ(r.mirrorDir, c.storedMirror) << where;
    }
    // The accepted cases named these folders, e.g. root + "/new/deeper", yet none exist, so
    // checking made nothing.
    for (const char* made : {"/rec", "/new", "/m", "/mirror"}) EXPECT_FALSE(std::filesystem::exists(root + made)) << made;

    // The stored account's folders are made with their parents; one that cannot be made
    // is named.
    CUser stored = Account("cam1", "pw");
    stored.homeDir = root + "/new/deeper";
    stored.mirrorDir = root + "/mirror/made";
    // nullopt means both folders were made, including the parents "new" and "mirror".
    EXPECT_EQ(MakeFtpUserFolders(stored), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(stored.homeDir));
    EXPECT_TRUE(std::filesystem::is_directory(stored.mirrorDir));
    // An empty mirror is skipped, so the call still succeeds.
    stored.mirrorDir.clear();
    EXPECT_EQ(MakeFtpUserFolders(stored), std::nullopt);
    // The home exists while the mirror sits under a plain file, so the mirror's message is
    // returned.
    stored.mirrorDir = file + "/m";
    EXPECT_EQ(MakeFtpUserFolders(stored), Mb("ミラーディレクトリを作成できませんでした。"));
    // With both unmakeable, the home's message comes back, so the home is reported first.
    stored.homeDir = file;
    EXPECT_EQ(MakeFtpUserFolders(stored), Mb("ホームディレクトリを作成できませんでした。"));
    // Only EXPECT checks come before this, so the tree is removed even when a case fails.
    testenv::RemoveTree(root);
}
