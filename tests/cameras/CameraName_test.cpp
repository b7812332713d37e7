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
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeCameraName(c.name), c.safe) << TextCodec::Cp932ToUtf8(c.name);
}
