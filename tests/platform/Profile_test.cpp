/*
 * Checks Profile, which reads and writes the INI file. The tests cover lookups by section and key
 * regardless of case, and how values are trimmed, unquoted, read as numbers and cut to a buffer
 * size. They also cover how setting and saving keep the file's other lines, and what happens to a
 * missing or an unreadable file.
 */
#include "platform/Profile.h"

#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

std::string WriteIni(const std::string& contents) {
    std::string path = testenv::MakeTempDir("ini") + "/Kavorn.ini";
    testenv::WriteFile(path, contents);
    return path;
}

}  // namespace

// The file mixes CRLF and LF lines and sets View twice. Values are trimmed and lose one pair of
// double or single quotes.
TEST(Profile, ReadsWithProfileSemantics) {
    const Profile p = Profile::Load(WriteIni(
        "; comment\r\n"
        "KEY0=outside any section\r\n"
        "[init]\r\n"
        "  View = 9 \r\n"
        "NAME=\"quoted value\"\r\n"
        "SINGLE='x'\r\n"
        "View=16\r\n"
        "EMPTY=\r\n"
        "NEG=-12abc\r\n"
        "JUNK=abc\r\n"
        "BIG=99999999999999\r\n"
        "[MAIL]\n"
        "SMTPSVR=mail.example\n"));
    ASSERT_TRUE(p.Exists());
    EXPECT_EQ(p.GetInt("INIT", "VIEW", 4), 9);  // case-insensitive, trimmed, first wins
    EXPECT_EQ(p.GetString("INIT", "NAME", "", 128), "quoted value");
    EXPECT_EQ(p.GetString("INIT", "SINGLE", "", 128), "x");
    EXPECT_EQ(p.GetInt("INIT", "EMPTY", 7), 7);
    EXPECT_EQ(p.GetString("INIT", "EMPTY", "def", 128), "");
    // Numbers are read like atoi: leading digits count, junk gives 0 and not the default, and a
    // value too large stops at 2147483647.
    EXPECT_EQ(p.GetInt("INIT", "NEG", 0), -12);
    EXPECT_EQ(p.GetInt("INIT", "JUNK", 5), 0);
    EXPECT_EQ(p.GetInt("INIT", "BIG", 0), 2147483647);
    EXPECT_EQ(p.GetInt("INIT", "MISSING", 42), 42);
    // A key before the first section is found under no section name.
    EXPECT_EQ(p.GetString("INIT", "KEY0", "none", 128), "none");
    EXPECT_EQ(p.GetString("MAIL", "SMTPSVR", "", 128), "mail.example");  // LF-only lines too
    EXPECT_EQ(p.GetString("NOSECTION", "X", "dflt", 3), "df");           // default cut to the buffer
}

TEST(Profile, CutsLongValuesOnCharacterBoundaries) {
    const Profile p = Profile::Load(WriteIni("[INIT]\r\nBNAME=a" + Mb("カメラ") + "\r\n"));
    EXPECT_EQ(p.GetString("INIT", "BNAME", "", 5), "a" + Mb("カ"));  // 4 bytes allowed, "aカメ" would split
    // A size of 6 leaves 5 bytes, exactly "a" and two double-byte characters.
    EXPECT_EQ(p.GetString("INIT", "BNAME", "", 6), "a" + Mb("カメ"));
}

TEST(Profile, WritesEachKeyInPlaceAndKeepsOtherLines) {
    const std::string path = WriteIni(
        "; kept comment\r\n"
        "[INIT]\r\n"
        "VIEW=4\r\n"
        "UNKNOWN=kept\r\n"
        "\r\n"
        "[OTHER]\r\n"
        "X=1\r\n");
    Profile p = Profile::Load(path);
    // "init" finds the existing INIT section. A new key goes after that section's last key and
    // before its blank line. A new section is added at the end after a blank line, all with CRLF.
    EXPECT_TRUE(p.SetInt("INIT", "VIEW", 16));
    EXPECT_TRUE(p.SetString("init", "NEWKEY", "v"));
    EXPECT_TRUE(p.SetString("MAIL", "SMTPSVR", "smtp"));
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(testenv::ReadFile(path),
              "; kept comment\r\n"
              "[INIT]\r\n"
              "VIEW=16\r\n"
              "UNKNOWN=kept\r\n"
              "NEWKEY=v\r\n"
              "\r\n"
              "[OTHER]\r\n"
              "X=1\r\n"
              "\r\n"
              "[MAIL]\r\n"
              "SMTPSVR=smtp\r\n");
    // The saved file can be read and written by its owner only.
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Profile, RefusesValuesThatWouldBreakTheLine) {
    Profile p = Profile::Load(WriteIni("[INIT]\r\nA=1\r\n"));
    // Line breaks or NUL in a value, '=' in a key and ']' in a section name are all refused, and
    // the stored value stays 1.
    EXPECT_FALSE(p.SetString("INIT", "A", "x\r\nB=2"));
    EXPECT_FALSE(p.SetString("INIT", "A", "x\ny"));
    EXPECT_FALSE(p.SetString("INIT", "A", std::string("x\0y", 3)));
    EXPECT_FALSE(p.SetString("INIT", "A=B", "1"));
    EXPECT_FALSE(p.SetString("IN]IT", "A", "1"));
    EXPECT_EQ(p.GetInt("INIT", "A", 0), 1);
}

TEST(Profile, MissingFileIsEmptyAndCreatedOnSave) {
    const std::string path = testenv::MakeTempDir("ini") + "/new.ini";
    Profile p = Profile::Load(path);
    // A missing file counts neither as existing nor as unreadable, so Save may create it.
    EXPECT_FALSE(p.Exists());
    EXPECT_FALSE(p.Unreadable());
    p.SetInt("INIT", "VIEW", 1);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(testenv::ReadFile(path), "[INIT]\r\nVIEW=1\r\n");
}

TEST(Profile, AnUnreadableFileIsNeverReplaced) {
    // A folder in the file's place cannot be read, even by root.
    const std::string path = testenv::MakeTempDir("ini") + "/Kavorn.ini";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    testenv::WriteFile(path + "/inside", "kept");
    Profile p = Profile::Load(path);
    EXPECT_FALSE(p.Exists());
    EXPECT_TRUE(p.Unreadable());
    p.SetInt("INIT", "VIEW", 1);
    // Save refuses to write over a path it could not read, and the folder and its contents stay as
    // they were.
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(testenv::ReadFile(path + "/inside"), "kept");
}
