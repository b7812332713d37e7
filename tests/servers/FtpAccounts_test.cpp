// FTP accounts: the store's lookups, users.dat round trips and the account dialog's checks.

#include "platform/ProgramDir.h"
#include "platform/Secret.h"
#include "platform/TextCodec.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpUserCheck.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

CUser Account(const std::string& name, const std::string& password) {
    CUser u;
    u.name = name;
    u.password = password;
    u.homeDir = "/srv/ftp/" + name;
    return u;
}

class FtpAccounts : public ::testing::Test {
protected:
    void SetUp() override { std::remove(ProgramDir::FsJoin("users.dat").c_str()); }
};

}  // namespace

TEST_F(FtpAccounts, NewAccountsMayDownloadAndUploadOnly) {
    const CUser u;
    EXPECT_EQ(u.downloadRight, 1);
    EXPECT_EQ(u.uploadRight, 1);
    EXPECT_EQ(u.thirdRight + u.deleteRight + u.makeDirRight + u.loginRefused, 0);
}

TEST_F(FtpAccounts, LookupIgnoresCaseAndGetDataReplacesTheCallersArray) {
    CFTPUserManager store;
    store.SetData({Account("cam1", "a"), Account(Mb("ソフト"), "b"), Account("CAM1", "c")});
    CUser out = Account("untouched", "x");
    EXPECT_EQ(store.GetUser("Cam1", out), 0);  // the first of the two
    EXPECT_EQ(out.password, "a");
    EXPECT_EQ(store.GetUser(Mb("ソフト"), out), 1);
    out = Account("untouched", "x");
    EXPECT_EQ(store.GetUser("cam2", out), -1);
    EXPECT_EQ(out.name, "untouched");

    std::vector<CUser> copy{Account("old", "o")};
    store.GetData(copy);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[0].name, "cam1");
}

TEST_F(FtpAccounts, SavedFileKeepsEveryFieldAndNoClearPassword) {
    CUser u = Account("cam1", "s3cret-word");
    u.downloadRight = 0;  // stored rights are what the account gets
    u.uploadRight = 1;
    u.deleteRight = 1;
    u.loginRefused = 1;
    u.mirrorDir = "/srv/mirror";
    u.headerName = "Header";
    u.spareText = "spare";
    CFTPUserManager store;
    store.SetData({u});
    const std::string bytes = testenv::ReadFile(ProgramDir::FsJoin("users.dat"));
    EXPECT_EQ(bytes.find("s3cret-word"), std::string::npos);
    EXPECT_NE(bytes.find(Secret::kMarker), std::string::npos);
    EXPECT_EQ(bytes.compare(1, 38, "Vesk Soft - Sightwarden FTP User v1.00"), 0);

    CFTPUserManager again;
    EXPECT_EQ(again.SerializeFile(false), 1);
    std::vector<CUser> loaded;
    again.GetData(loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], u);
}

TEST(FtpUserDlgCheck, RefusesInOrderNameDuplicatePassword) {
    const std::vector<CUser> users{Account("cam1", "a"), Account("gate", "b")};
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
    for (const Case& c : cases) {
        const FtpUserCheckResult r = CheckFtpUserDlg({c.name, c.password, "/home", ""}, users, c.edited);
        EXPECT_EQ(r.ok, c.field == FtpUserDlgField::None) << c.name.value_or("(none)");
        EXPECT_EQ(r.field, c.field) << c.name.value_or("(none)");
        EXPECT_EQ(r.message, Mb(c.message)) << c.name.value_or("(none)");
    }
}
