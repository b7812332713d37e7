#include "cameras/CameraName.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(CameraName, NamesThatWouldLeaveTheRecordingFolderAreRefused) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"Gate", true},
        {Mb("玄関カメラ"), true},
        {Mb("ソニー"), true},  // ソ is 83 5C: its trail byte is no backslash
        {"a.b", true},
        {"...", true},
        {"x..", true},  // dots only matter as the whole name: "x.._20260105_07.mjp" stays in its folder
        {Mb("表示"), true},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\x01" "b"), false},
        {std::string("a\x1f"), false},
        {std::string("a\x7f"), false},
        {std::string("a\tb"), false},
        {std::string("a\nb"), false},
        {std::string("a\0b", 3), false},
        // Bytes that are no CP932 character: a lead byte before '/', a control byte, NUL
        // or the end, and a pair that names no character.
        {"a\x83/b", false},
        {"a\x83\x01", false},
        {std::string("a\x83\0", 3), false},
        {"ab\x83", false},
        {"a\x85\x40", false},
        {"\xB1\xB2", true},  // single-byte katakana
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeCameraName(c.name), c.safe) << TextCodec::Cp932ToUtf8(c.name);
}

// A stored name that is no CP932 text is mended byte by byte into one that names files
// in the camera's own folder, converted whole; any other name is left as it is.
TEST(CameraName, AStoredNameThatIsNoTextIsMendedIntoOneThatNamesItsFiles) {
    struct Case {
        std::string name, mended;
    } cases[] = {
        {"a\x83/b", "a__b"},
        {"a\x83\x01" + Mb("表"), "a__" + Mb("表")},
        {std::string("a\x83\0", 3), "a__"},
        {"ab\x83", "ab_"},
        {"a\x85\x40", "a_@"},
        {"\x83\x83\x83/", "\x83\x83__"},  // ャ, then a lead byte before '/'
        {"a\xA0" "b\xFD", "a_b_"},
        {Mb("玄関ソ"), Mb("玄関ソ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        std::string name = c.name;
        const std::optional<std::string> line = MendStoredCameraName(name);
        EXPECT_EQ(name, c.mended);
        EXPECT_EQ(line.has_value(), c.name != c.mended);
        EXPECT_TRUE(IsSafeCameraName(name));
        const std::string fsName = TextCodec::ToFsName(name);
        EXPECT_EQ(fsName.find('/'), std::string::npos);
        EXPECT_EQ(TextCodec::FromFsName(fsName), name);  // converted, not carried over as bytes
    }
    // Text that cannot name files for other reasons stays as stored (the writers refuse it).
    std::string withSlash = "a/b";
    EXPECT_FALSE(MendStoredCameraName(withSlash));
    EXPECT_EQ(withSlash, "a/b");
}
