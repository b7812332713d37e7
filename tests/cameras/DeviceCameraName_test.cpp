#include "cameras/DeviceCameraName.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <set>

// The byte rule works on CP932 bytes: lead bytes go, a trail byte that is a letter or a
// digit stays, other trail bytes go.
TEST(SanitizeDeviceName, KeepsOnlyTheBytesOfTheRule) {
    struct Case {
        std::string source;
        std::size_t maximum;
        std::string kept;
    } cases[] = {
        {"USB2.0 Camera (HD)", 256, "USB20 Camera HD"},
        {"a-b_c d", 256, "a-b_c d"},
        {Mb("カメラA"), 256, "JA"},          // 83 4A 83 81 83 89 41: the trail byte 4A is 'J'
        {Mb("ビデオ"), 256, "rfI"},          // 83 72 83 66 83 49
        {Mb("映像"), 256, "f"},              // 89 66 91 9C: 0x66 'f' stays
        {Mb("画像"), 256, ""},               // 89 E6 91 9C: no byte is kept
        {std::string("cam\0era", 7), 256, "cam"},  // up to a zero byte
        {"abcdef", 3, "abc"},                // the first maximum bytes only
        {"\t\r\n/\\:.", 256, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeDeviceName(c.source, c.maximum), c.kept) << TextCodec::Cp932ToUtf8(c.source);
}

// Names for detected inputs fit 36 bytes and are never one already in use.
TEST(DeviceCameraName, FitsAndIsUnique) {
    EXPECT_EQ(DeviceCameraName("USB Camera", 1, nullptr), "USB Camera1");
    EXPECT_EQ(DeviceCameraName(Mb("画像"), 2, nullptr), "2");  // a name of just the input number
    const std::string longName(60, 'x');
    EXPECT_EQ(DeviceCameraName(longName, 12, nullptr), std::string(34, 'x') + "12");

    std::set<std::string> taken = {"Cam1", "Cam1_2", std::string(35, 'y') + "1", std::string(33, 'y') + "1_2"};
    const auto used = [&](std::string_view n) { return taken.count(std::string(n)) > 0; };
    EXPECT_EQ(DeviceCameraName("Cam", 1, used), "Cam1_3");
    EXPECT_EQ(DeviceCameraName(std::string(40, 'y'), 1, used), std::string(33, 'y') + "1_3");
    EXPECT_EQ(DeviceCameraName(std::string(40, 'y'), 1, used).size(), 36u);
}
