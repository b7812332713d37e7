/*
 * Routes camera events to an installed ICameraEvents object or, when none is installed, to the
 * executor function; with neither, Execute returns 1.
 */
#include "video/slots/CameraEvents.h"

#include "platform/StringFormat.h"
#include "video/slots/CamSlot.h"

#include <atomic>
#include <shared_mutex>

namespace {
std::shared_mutex g_mutex;
ICameraEvents* g_events = nullptr;
std::atomic<CameraEvents::Executor> g_executor{nullptr};
}  // namespace

namespace CameraEvents {

// The executor is atomic and outside the mutex, so setting it never waits for deliveries.
void SetExecutor(Executor executor) { g_executor.store(executor); }

void Install(ICameraEvents* events) {
    std::unique_lock lock(g_mutex);
    g_events = events;
}

int Execute(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
            std::string cameraText, const std::uint8_t* picture, int length) {
    // Deliveries run while holding this shared lock, which is how Install's exclusive lock comes
    // to wait for them.
    std::shared_lock lock(g_mutex);
    if (!g_events) {
        const Executor executor = g_executor.load();
        if (!executor) return 1;
        return executor(kind, notifyFlag, cameraType, std::move(cameraName), std::move(addressText),
                        std::move(cameraText), picture, length);
    }
    return g_events->Execute(kind, notifyFlag, cameraType, std::move(cameraName), std::move(addressText),
                             std::move(cameraText), picture, length);
}

int RaiseForSlot(const CAMSLOT& slot, int kind, const std::uint8_t* picture, std::size_t length) {
    const IPv4Address& a = slot.config.address;
    return Execute(kind, slot.config.eventFlag, 0, slot.Name(), StrFormat("%02d.%02d.%02d.%02d", a[0], a[1], a[2], a[3]),
                   slot.config.modelName, picture, static_cast<int>(length));
}

}  // namespace CameraEvents
