#pragma once
// The real capture backend: the video sources of GStreamer's device monitor that V4L2
// serves, their capabilities and inputs asked of the device nodes themselves, and
// v4l2src as the source of a pipeline.

#include "video/capture/CaptureDevices.h"

class V4l2Capture final : public ICaptureBackend {
public:
    std::vector<ProbedDevice> Probe() override;
    GstElement* CreateSource(const CaptureTarget& target, int width, int height, std::string& error) override;

    // The capabilities and inputs of a device node; false when it cannot be opened.
    static bool QueryNode(const std::string& path, ProbedDevice& device);
    // Makes input index the device's current input; false when the device refused.
    static bool SelectInput(const std::string& path, int index);
};
