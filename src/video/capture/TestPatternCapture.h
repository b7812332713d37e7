#pragma once
// A capture backend of GStreamer test patterns in place of devices: a table of device
// nodes with the pattern each one shows. The tests install one; the whole-program runs
// get one from the environment variable KAVORN_TEST_CAPTURE, a list of
// "name,pattern[,inputs[,open ms]]" separated by ';' (inputs: how many analog video
// inputs the device has, 0 for a USB camera; open ms: how long the device takes to open,
// as a slow one does, up to 60000). The patterns are the moving "ball", the still
// "smpte", "black" and "white", and "snow"; "white>ball@20000" shows white and, from
// 20000 ms of the source's running time on, the ball (a still scene that starts to move
// at a set moment, up to an hour).

#include "video/capture/CaptureDevices.h"

#include <mutex>
#include <string>
#include <vector>

class TestPatternCapture final : public ICaptureBackend {
public:
    struct Node {
        ProbedDevice probed;
        std::string pattern;  // one of the patterns above; another one makes no source
        std::string laterPattern;  // shown from laterMs of the source's running time on, when set
        int laterMs = 0;
        int fps = 15;
        int openMs = 0;  // the source's change from NULL to READY takes this long
    };
    struct Opened {
        std::string path;
        int input = -1;
        int width = 0;
        int height = 0;
    };

    explicit TestPatternCapture(std::vector<Node> nodes);
    ~TestPatternCapture() override;
    TestPatternCapture(const TestPatternCapture&) = delete;
    TestPatternCapture& operator=(const TestPatternCapture&) = delete;
    // Nodes /dev/video0, 2, 4, ... (each camera with its metadata node between) from a
    // spec as above; entries that do not read are left out.
    static std::vector<Node> FromSpec(const std::string& spec);
    // A capture node: a USB camera with one camera input, or a card with analog inputs.
    static Node Device(const std::string& path, const std::string& nameUtf8, const std::string& pattern, int analogInputs = 0);
    // A webcam's metadata node.
    static Node MetadataNode(const std::string& path, const std::string& nameUtf8);

    std::vector<ProbedDevice> Probe() override;
    GstElement* CreateSource(const CaptureTarget& target, int width, int height, std::string& error) override;

    // Changes the table (devices plugged in or out).
    void SetNodes(std::vector<Node> nodes);
    // Every source made so far.
    std::vector<Opened> OpenedSources() const;
    // The node shows another pattern from now on, in the sources already running too
    // (a still scene that starts to move).
    void SetPattern(const std::string& path, const std::string& pattern);

private:
    struct Running {
        std::string path;
        GstElement* source = nullptr;  // a reference of ours
    };
    mutable std::mutex m_mutex;
    std::vector<Node> m_nodes;
    std::vector<Opened> m_opened;
    std::vector<Running> m_running;
};
