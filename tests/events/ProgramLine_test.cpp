// The program line of an event: where the path ends and how the parameters become
// arguments.

#include "events/ProgramLine.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(ProgramLine, SplitsAtTheFirstBlankNotFollowedByASeparator) {
    const struct {
        std::string line, path, parameters;
    } cases[] = {
        {"/opt/my tools/notify.sh %DSC", "/opt/my tools/notify.sh", "%DSC"},
        {"C:\\Program Files\\notify.exe %DSC", "C:\\Program Files\\notify.exe", "%DSC"},
        {"notify-send alarm", "notify-send", "alarm"},
        {"/usr/bin/true ", "/usr/bin/true", ""},
        {"/usr/bin/true", "/usr/bin/true", ""},
        {"/bin/run a b  c", "/bin/run", "a b  c"},
        {"/bin/copy x /tmp/y", "/bin/copy x /tmp/y", ""},  // a separator follows every blank
        // ソ ends in the byte 0x5C, which is no backslash there.
        {"/bin/run " + Mb("ソ"), "/bin/run", Mb("ソ")},
        {Mb("表 a"), Mb("表"), "a"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const ProgramLine got = SplitProgramLine(c.line);
        EXPECT_EQ(got.path, c.path) << c.line;
        EXPECT_EQ(got.parameters, c.parameters) << c.line;
    }
}

// With the programs that exist known, the longest part of the line that names one is
// the path; where none does, the rule above decides.
TEST(ProgramLine, TheLongestPartThatNamesAProgramIsThePath) {
    const std::vector<std::string> programs{"/opt/my tools/notify", "/usr/local/bin/notify", "/opt/a", "/opt/a b"};
    auto isProgram = [&](const std::string& path) { return std::find(programs.begin(), programs.end(), path) != programs.end(); };
    const struct {
        std::string line, path, parameters;
    } cases[] = {
        {"/opt/my tools/notify %DSC", "/opt/my tools/notify", "%DSC"},
        {"/usr/local/bin/notify /var/tmp/x", "/usr/local/bin/notify", "/var/tmp/x"},
        {"/usr/local/bin/notify -o /var/tmp/x /tmp/y", "/usr/local/bin/notify", "-o /var/tmp/x /tmp/y"},
        {"/opt/my tools/notify", "/opt/my tools/notify", ""},
        {"/usr/local/bin/notify ", "/usr/local/bin/notify", ""},
        {"/opt/a b c", "/opt/a b", "c"},  // the longer of two programs
        // No program named: the rule without them.
        {"/bin/copy x /tmp/y", "/bin/copy x /tmp/y", ""},
        {"notify-send alarm", "notify-send", "alarm"},
    };
    for (const auto& c : cases) {
        const ProgramLine got = SplitProgramLine(c.line, isProgram);
        EXPECT_EQ(got.path, c.path) << c.line;
        EXPECT_EQ(got.parameters, c.parameters) << c.line;
    }
}

// A line far longer than a stored one (64 KB of words) costs one walk: the programs
// asked about are only the parts of its first 256 bytes, and the split is the one the
// rule without programs gives.
TEST(ProgramLine, ALongLineAsksAboutTheFirstPartsOnly) {
    std::string line = "/opt/run";
    while (line.size() < 65536) line += " w /x";
    std::size_t asked = 0, longest = 0;
    auto isProgram = [&](const std::string& path) {
        ++asked;
        longest = std::max(longest, path.size());
        return false;
    };
    EXPECT_EQ(ProgramPathLength(line, isProgram), ProgramPathLength(line));
    EXPECT_EQ(ProgramPathLength(line), line.size());  // a separator follows every blank
    EXPECT_LE(asked, 1u + ProgramLine::kLineLimit / 2);
    EXPECT_LE(longest, ProgramLine::kLineLimit);

    const std::string program = "/opt/run w /x w";
    auto known = [&](const std::string& path) { return path == program; };
    EXPECT_EQ(SplitProgramLine(line, known).path, program);
}

TEST(ProgramLine, PathAndParametersAreCutTo255Bytes) {
    const ProgramLine got = SplitProgramLine("/" + std::string(299, 'p') + " " + std::string(254, 'x') + Mb("ア"));
    EXPECT_EQ(got.path, "/" + std::string(254, 'p'));
    EXPECT_EQ(got.parameters, std::string(254, 'x'));  // the double-byte character does not fit whole
}

TEST(ProgramLine, ParametersBecomeArguments) {
    const struct {
        const char* parameters;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a b", {"a", "b"}},
        {"  a\t b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\" z", {"", "z"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.parameters), c.arguments) << c.parameters;
}

TEST(ProgramLine, AKeywordValueIsAlwaysPartOfOneArgument) {
    const KEYWORDINFO info{"192.0.2.1", "Gate \"1\"; rm -rf / $(id) `id` | x", "a;b c"};
    EXPECT_EQ(ExpandArguments(info, "%DSC --ip=%IP \"%CAM\" %CAM"),
              (std::vector<std::string>{info.cameraName, "--ip=192.0.2.1", "a;b c", "a;b c"}));
}
