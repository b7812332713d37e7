/*
 * Forwards frame-rate, polling-time and status-refresh reports to one installed FrameReportSink,
 * dropping them while no sink is installed. A single mutex guards the pointer and is held during
 * each delivery, so Remove waits until a call in progress finishes.
 */
#include "video/screens/FrameReports.h"

#include <mutex>

namespace {
std::mutex g_sinkMutex;
FrameReportSink* g_sink = nullptr;

template <class F>
void Deliver(F&& f) {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) f(*g_sink);
}
}  // namespace

namespace FrameReports {

void Install(FrameReportSink* sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink;
}

void Remove(FrameReportSink* sink) {
    std::lock_guard lock(g_sinkMutex);
    // Clears the pointer only when the given sink is the one installed.
    if (g_sink == sink) g_sink = nullptr;
}

void SetFrameRate(int framesPerSecond) {
    Deliver([&](FrameReportSink& s) { s.SetFrameRate(framesPerSecond); });
}

void SetPollingTime(int seconds, int value) {
    Deliver([&](FrameReportSink& s) { s.SetPollingTime(seconds, value); });
}

void RefreshStatus() {
    Deliver([](FrameReportSink& s) { s.RefreshStatus(); });
}

}  // namespace FrameReports
