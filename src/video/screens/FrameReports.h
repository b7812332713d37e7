#pragma once
// Reports from the core to the main window's status bar, for code that cannot know the
// window: the main frame installs itself as the sink while it exists; without a sink
// the reports are dropped.

class FrameReportSink {
public:
    virtual ~FrameReportSink() = default;
    // Any thread; -1 hides the frame rate.
    virtual void SetFrameRate(int framesPerSecond) = 0;
    // User-interface thread: seconds to the next polling pass (the second value is kept, not shown).
    virtual void SetPollingTime(int seconds, int value) = 0;
    // User-interface thread: rewrite the status texts.
    virtual void RefreshStatus() = 0;
};

namespace FrameReports {

void Install(FrameReportSink* sink);
// Removes sink when it is the one installed; waits for a report that is being delivered.
void Remove(FrameReportSink* sink);

void SetFrameRate(int framesPerSecond);
void SetPollingTime(int seconds, int value);
void RefreshStatus();

}  // namespace FrameReports
