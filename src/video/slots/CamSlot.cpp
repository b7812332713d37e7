/*
 * Cuts camera names, users and settings to the slot's byte limits and stores them in a slot, the
 * name and user under its text lock, and builds a network connect's fill from a camera record and
 * its model. NetworkSlotFill only checks address and port and copies; the cutting happens when
 * Fill takes its result in.
 */
#include "video/slots/CamSlot.h"

#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "platform/TextCodec.h"

std::string SlotName(std::string_view name) { return TextCodec::Truncate(name, SlotFill::kMaxName); }

bool SlotNamesEqualNoCase(std::string_view a, std::string_view b) {
    // Both names are cut first, so two names that differ only after byte 36 compare equal.
    return TextCodec::EqualsNoCase(SlotName(a), SlotName(b));
}

std::string CAMSLOT::Name() const {
    std::lock_guard lock(m_textLock);
    return m_name;
}

void CAMSLOT::SetName(std::string_view name) {
    // The name is cut before taking the lock, so the lock is held only for the move.
    std::string cut = SlotName(name);
    std::lock_guard lock(m_textLock);
    m_name = std::move(cut);
}

bool CAMSLOT::NameIs(std::string_view name) const {
    const std::string cut = SlotName(name);
    std::lock_guard lock(m_textLock);
    return m_name == cut;
}

std::string CAMSLOT::User() const {
    std::lock_guard lock(m_textLock);
    return m_user;
}

void CAMSLOT::ClearUser() {
    std::lock_guard lock(m_textLock);
    m_user.clear();
}

bool CAMSLOT::UserIs(std::string_view user) const {
    std::lock_guard lock(m_textLock);
    return m_user == user;
}

void CAMSLOT::Fill(const SlotFill& fill) {
    // SetName takes and releases the lock itself, so the user is stored under a separate hold of
    // it.
    SetName(fill.name);
    {
        std::string user = TextCodec::Truncate(fill.user, SlotFill::kMaxUser);
        std::lock_guard lock(m_textLock);
        m_user = std::move(user);
    }
    // Relaxed stores are enough because the connect publishes the slot afterwards with a release
    // store of its state.
    analog.store(fill.analog, std::memory_order_relaxed);
    screen.store(fill.screen, std::memory_order_relaxed);
    config = fill.config;
    config.password = TextCodec::Truncate(config.password, SlotFill::kMaxPassword);
    config.device = TextCodec::Truncate(config.device, CamSlotConfig::kMaxDevice);
    config.homeDir = TextCodec::Truncate(config.homeDir, CamSlotConfig::kMaxDirectory);
    config.mirrorDir = TextCodec::Truncate(config.mirrorDir, CamSlotConfig::kMaxDirectory);
    // Marks left over from the slot's previous connection are cleared here.
    recordingError.store(0, std::memory_order_relaxed);
    secondsSinceRecorded.store(0, std::memory_order_relaxed);
    lastMotion = 0;
    command.clear();
}

std::optional<SlotFill> NetworkSlotFill(const CNCamera& camera, const CCgi& model, int screen,
                                        std::shared_ptr<std::atomic<int>> recordCounter) {
    SlotFill f;
    if (!ParseIPv4(camera.address.c_str(), f.config.address)) return std::nullopt;
    // Port 0 or 65536 gives nullopt; 80 passes and fits the 16-bit field below.
    if (camera.port < 1 || camera.port > 65535) return std::nullopt;
    f.analog = 0;
    f.name = camera.name;
    f.user = camera.user;
    f.screen = screen;
    CamSlotConfig& c = f.config;
    c.port = static_cast<std::uint16_t>(camera.port);
    c.password = camera.password;
    c.displayRate = camera.displayRate;
    c.flip = camera.flip;
    c.recordMode = camera.recordMode;
    c.recordRate = camera.recordRate;
    c.preSeconds = camera.preSeconds;
    c.postSeconds = camera.postSeconds;
    c.sensitivity = camera.sensitivity;
    c.eventFlag = camera.eventAction;
    c.homeDir = camera.homeDir;
    c.mirrorDir = camera.mirrorDir;
    c.schedule = camera.schedule;
    c.streamPath = model.streamPath;
    c.modelName = model.name;
    c.recordCounter = std::move(recordCounter);
    return f;
}
