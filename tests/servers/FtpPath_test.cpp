// Virtual paths under an account's home: case-insensitive lookup, containment against
// "..", links and case twins, and the lower-case virtual form.

#include "FtpTestSupport.h"

#include "servers/FtpPath.h"

#include <gtest/gtest.h>

#include <filesystem>

using Outcome = FtpPath::Resolved::Outcome;

TEST(FtpPath, ResolvesUnderTheHomeAndNeverLeavesIt) {
    ftptest::HomeTree t;
    const std::string home = FtpPath::RealHome(t.home);
    struct Case {
        const char* current;
        const char* path;
        Outcome outcome;
        const char* below;  // the path below home that it names ("" for home)
    } cases[] = {
        {"/", "/", Outcome::Found, ""},
        {"/", "cam1", Outcome::Found, "/Cam1"},             // case-insensitive lookup
        {"/", "CAM1\\INNER.TXT", Outcome::Found, "/Cam1/inner.txt"},
        {"/cam1", "inner.txt", Outcome::Found, "/Cam1/inner.txt"},
        {"/cam1", "..", Outcome::Found, ""},
        {"/", "/cam1/../file.txt", Outcome::Found, "/file.txt"},
        {"/", "//cam1//", Outcome::Found, "/Cam1"},
        {"/", ".cam1.", Outcome::Found, "/Cam1"},           // outer dots fall away
        {"/", "./././file.txt", Outcome::Found, "/file.txt"},
        {"/", "Twin", Outcome::Found, "/Twin"},             // the exact twin first
        {"/", "twin", Outcome::Found, "/twin"},
        {"/", "TWIN", Outcome::Found, "/Twin"},             // else the first in name order
        {"/", "link_in/inner.txt", Outcome::Found, "/Cam1/inner.txt"},
        {"/", "..", Outcome::Outside, nullptr},
        {"/", "/../etc", Outcome::Outside, nullptr},
        {"/cam1", "../..", Outcome::Outside, nullptr},
        {"/", "link_out", Outcome::Outside, nullptr},
        {"/", "link_out/secret.txt", Outcome::Outside, nullptr},
        {"/", "LINK_OUT/../file.txt", Outcome::Outside, nullptr},
        {"/", "dangling", Outcome::Outside, nullptr},
        {"/", "new/deeper", Outcome::Missing, "/new/deeper"},
        {"/", "new/../cam1", Outcome::Found, "/Cam1"},  // ".." takes back the missing part
        {"/", "new/../../x", Outcome::Outside, nullptr},
    };
    for (const Case& c : cases) {
        const FtpPath::Resolved r = FtpPath::Resolve(t.home, c.current, c.path);
        EXPECT_EQ(r.outcome, c.outcome) << c.current << " " << c.path;
        if (c.below && c.outcome == Outcome::Found) {
            EXPECT_EQ(r.fsPath, home + c.below) << c.path;
        }
        if (c.outcome == Outcome::Outside) {
            EXPECT_EQ(r.fsPath, "") << c.path;
        }
    }
    // Case twins where one is a link out: a lookup in another case never reaches it.
    std::filesystem::create_directory(t.home + "/Share");
    std::filesystem::create_directory_symlink(t.outside, t.home + "/share");
    struct Twin {
        const char* path;
        Outcome outcome;
    } twins[] = {{"Share", Outcome::Found}, {"SHARE", Outcome::Found}, {"share", Outcome::Outside},
                 {"SHARE/../share/secret.txt", Outcome::Outside}, {"sHaRe/secret.txt", Outcome::Missing}};
    for (const Twin& c : twins) {
        const FtpPath::Resolved r = FtpPath::Resolve(t.home, "/", c.path);
        EXPECT_EQ(r.outcome, c.outcome) << c.path;
        if (c.outcome != Outcome::Outside) {
            EXPECT_EQ(r.fsPath.compare(0, home.size() + 6, home + "/Share"), 0) << c.path << " " << r.fsPath;
        }
    }
    EXPECT_EQ(FtpPath::Resolve(t.home, "/", "new/deeper").fsPath, home + "/new/deeper");
    EXPECT_EQ(FtpPath::Resolve(t.root + "/nowhere", "/", "/").outcome, Outcome::Missing);
    EXPECT_EQ(FtpPath::Resolve("", "/", "/").outcome, Outcome::Missing);
}

TEST(FtpPath, VirtualFormIsLowerCaseBelowHome) {
    ftptest::HomeTree t;
    const std::string home = FtpPath::RealHome(t.home);
    EXPECT_EQ(FtpPath::VirtualOf(t.home, home), "/");
    EXPECT_EQ(FtpPath::VirtualOf(t.home, home + "/Cam1"), "/cam1");
    EXPECT_EQ(FtpPath::VirtualOf(t.home, home + "/Cam1/inner.txt"), "/cam1/inner.txt");
    // Double-byte characters are kept whole, even with a trail byte that is a letter.
    const std::string dir = Mb("ソフトA");  // ソ is 83 5C
    EXPECT_EQ(FtpPath::VirtualOf(t.home, home + "/" + TextCodec::ToFsName(dir)), Mb("/ソフトa"));
    EXPECT_EQ(FtpPath::Normalize("a\\\\b//c"), "a/b/c");
    EXPECT_EQ(FtpPath::Normalize(Mb("ソ\\")), Mb("ソ/"));
}
