#include "video/capture/CaptureDevices.h"

#include "platform/TextCodec.h"
#include "video/capture/TestPatternCapture.h"

#include <gtest/gtest.h>

namespace {

using Node = TestPatternCapture::Node;

ProbedDevice Probed(const Node& n) { return n.probed; }

std::vector<std::string> Paths(const std::vector<CaptureDevice>& table) {
    std::vector<std::string> paths;
    for (const CaptureDevice& d : table) paths.push_back(d.path);
    return paths;
}

}  // namespace

// Only capture nodes count, each once, in the order of their node numbers: a webcam's
// metadata node, a node another provider lists again, a touch node and an output node
// are no cameras.
TEST(CaptureDeviceTable, KeepsCaptureNodesOnceInNodeOrder) {
    ProbedDevice pipewire = Probed(TestPatternCapture::Device("/dev/video2", "Cam", "ball"));
    pipewire.api = "pipewire";
    ProbedDevice touch = Probed(TestPatternCapture::Device("/dev/video6", "Pad", "ball"));
    touch.deviceCaps |= ProbedDevice::kTouch;
    ProbedDevice output = Probed(TestPatternCapture::Device("/dev/video7", "Out", "ball"));
    output.deviceCaps = 0x2;  // video output only
    ProbedDevice mplane = Probed(TestPatternCapture::Device("/dev/video8", "Isp", "ball"));
    mplane.deviceCaps = ProbedDevice::kVideoCaptureMplane;
    const std::vector<ProbedDevice> probed = {
        Probed(TestPatternCapture::Device("/dev/video10", "Late", "ball")),
        Probed(TestPatternCapture::MetadataNode("/dev/video3", "Cam")),
        Probed(TestPatternCapture::Device("/dev/video2", "Cam", "ball")),
        pipewire, touch, output, mplane,
        Probed(TestPatternCapture::Device("/dev/video2", "Cam", "ball")),
        Probed(TestPatternCapture::Device("/dev/video0", "First", "ball")),
    };
    const std::vector<CaptureDevice> table = BuildCaptureDeviceTable(probed);
    EXPECT_EQ(Paths(table), (std::vector<std::string>{"/dev/video0", "/dev/video2", "/dev/video8", "/dev/video10"}));
}

// Names arrive in UTF-8 and are kept in CP932; what CP932 cannot hold becomes '?'.
TEST(CaptureDeviceTable, NamesAreCp932) {
    const auto table = BuildCaptureDeviceTable({Probed(TestPatternCapture::Device("/dev/video0", "カメラ \xF0\x9F\x93\xB7", "ball"))});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].name, Mb("カメラ ?"));
}

// Inputs that take an analog signal (a tuner, or one with TV standards) make a capture
// card; a camera sensor's input does not.
TEST(CaptureDeviceTable, AnalogInputsMakeACard) {
    ProbedDevice card = Probed(TestPatternCapture::Device("/dev/video0", "Card", "ball", 2));
    card.inputs.insert(card.inputs.begin(), {"Television", CaptureInput::kTuner, 0});
    card.inputs.push_back({"Camera", CaptureInput::kCamera, 0});
    const auto table = BuildCaptureDeviceTable({card, Probed(TestPatternCapture::Device("/dev/video2", "Usb", "ball"))});
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].analogInputs, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(table[0].IsCard());
    EXPECT_FALSE(table[1].IsCard());
}

// Set A takes the first card of the name that has the input and selects that input's
// index; set B counts devices of the name, cards included.
TEST(CaptureDeviceTable, LookupsOfBothSets) {
    ProbedDevice smallCard = Probed(TestPatternCapture::Device("/dev/video0", "Card", "ball", 1));
    ProbedDevice card = Probed(TestPatternCapture::Device("/dev/video2", "Card", "ball", 3));
    card.inputs.insert(card.inputs.begin(), {"Camera", CaptureInput::kCamera, 0});
    const auto table = BuildCaptureDeviceTable({smallCard, card, Probed(TestPatternCapture::Device("/dev/video4", "Card", "ball")),
                                                Probed(TestPatternCapture::Device("/dev/video6", "Usb", "ball"))});
    struct Case {
        bool card;
        const char* name;
        int input;
        const char* path;  // nullptr: none found
        int selected;
    } cases[] = {
        {true, "Card", 1, "/dev/video0", 0},  // the first match wins
        {true, "Card", 2, "/dev/video2", 2},  // the second analog input, past the camera input
        {true, "Card", 3, "/dev/video2", 3},
        {true, "Card", 4, nullptr, 0},
        {true, "Card", 0, nullptr, 0},
        {true, "Usb", 1, nullptr, 0},
        {true, "card", 1, nullptr, 0},  // names compare byte for byte
        {false, "Card", 3, "/dev/video4", -1},
        {false, "Usb", 1, "/dev/video6", -1},
        {false, "Usb", 2, nullptr, 0},
        {false, "Usb", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto found = c.card ? FindCardInput(table, c.name, c.input) : FindNthDevice(table, c.name, c.input);
        SCOPED_TRACE(std::string(c.card ? "card " : "name ") + c.name + " " + std::to_string(c.input));
        ASSERT_EQ(found.has_value(), c.path != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->device.path, c.path);
        EXPECT_EQ(found->input, c.selected);
    }
}

// The whole-program runs describe their devices in KAVORN_TEST_CAPTURE.
TEST(TestPatternCapture, SpecGivesEachCameraItsMetadataNode) {
    const auto nodes = TestPatternCapture::FromSpec(
        "Cam,ball;Card,smpte,2;broken;X,unknown;Y,ball,x;Z,snow,123;Slow,ball,0,2500;S,ball,0,60001;T,ball,0,x;U,ball,0,1,2;"
        "Moves,white>ball@20000;L1,white>ball;L2,white>nothing@5;L3,white>ball@3600001");
    auto backend = TestPatternCapture(nodes);
    const auto table = BuildCaptureDeviceTable(backend.Probe());
    ASSERT_EQ(nodes.size(), 8u);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(nodes[0].laterPattern, "");
    EXPECT_EQ(table[3].name, "Moves");
    EXPECT_EQ(nodes[6].pattern, "white");
    EXPECT_EQ(nodes[6].laterPattern, "ball");
    EXPECT_EQ(nodes[6].laterMs, 20000);
    EXPECT_EQ(nodes[0].openMs, 0);
    EXPECT_EQ(table[2].name, "Slow");
    EXPECT_EQ(nodes[4].openMs, 2500);
    EXPECT_EQ(table[0].name, "Cam");
    EXPECT_EQ(table[0].path, "/dev/video0");
    EXPECT_FALSE(table[0].IsCard());
    EXPECT_EQ(table[1].name, "Card");
    EXPECT_EQ(table[1].path, "/dev/video2");
    EXPECT_EQ(table[1].analogInputs.size(), 2u);
}
