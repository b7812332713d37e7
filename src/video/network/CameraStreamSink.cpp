/*
 * Handles each JPEG frame a network camera delivers, on the camera's receive thread. OnFrame paces
 * display and motion work against steady-clock counters and decodes a frame once when both the
 * screen and the motion step want it. It then runs MotionStep, PresetReturn and Continuous in that
 * order. MotionStep keeps a ring of received frames sized in OnStart, compares each new decode
 * with the previous entry (or with the kept frame while post-event frames run), writes the ring on
 * motion, and may move the camera through ZoneHit. OnBlock reports the per-second rate, and OnEnd
 * frees the ring and hands the screen back.
 */
#include "video/network/CameraStreamSink.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "cameras/CameraPreSet.h"
#include "platform/StringFormat.h"
#include "video/motion/Action.h"
#include "video/motion/MotionRing.h"
#include "video/network/CamSlotTable.h"
#include "video/picture/JpegCodec.h"
#include "video/screens/FrameReports.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/slots/CameraEvents.h"
#include "video/slots/CamSlot.h"

#include <algorithm>
#include <climits>

namespace {

// Values stored in ScreenState::liveState; kLiveIdle is the state that LiveStateReset, OnBlock and
// OnEnd return a screen to.
constexpr int kLiveIdle = 0;
constexpr int kLiveMotion = 1;
constexpr int kLiveMoving = 2;
constexpr int kLiveRecorded = 3;

// Milliseconds between paced steps at rate per second; a rate of 0 or below counts as 1 (1000 ms).
// For example, rate 3 gives 333, so step k is due once the clock passes 333*k.
long long Interval(int rate) { return 1000 / std::max(rate, 1); }

// Screen s is on page `page` of `view` screens each: view 4, page 2 covers 8..11. The product is
// taken in long long so that it cannot overflow int.
bool OnPage(int s, int view, int page) {
    const long long first = static_cast<long long>(page) * view;
    return first <= s && s < first + view;
}

}  // namespace

CameraStreamSink::CameraStreamSink() : CameraStreamSink(Hooks{}) {}

CameraStreamSink::CameraStreamSink(Hooks hooks) : m_hooks(std::move(hooks)) {}

CameraStreamSink::~CameraStreamSink() = default;

// Drawing needs no open preset dialog and one of three cases: in the fixed grid, s is among the
// first VIEW screens; s is the selected camera's screen (selected counts from 1, hence the -1);
// or, in scroll view, s is on the current page.
bool CameraStreamSink::FrameTest(int s) {
    if (g_Settings.g_bPresetDlgOpen.load(std::memory_order_relaxed) != 0) return false;
    const auto settings = SettingsSnapshot();
    const int selected = g_Settings.g_nSelectedCamera.load(std::memory_order_relaxed);
    const int page = g_Settings.g_nScrollPage.load(std::memory_order_relaxed);
    return (settings->SCROLLVIEW == 0 && s < settings->VIEW) || s == selected - 1 ||
           (settings->SCROLLVIEW == 1 && OnPage(s, settings->VIEW, page));
}

// Unlike FrameTest, an open preset dialog does not block status redraws, and in scroll view the
// selected screen counts only when it is on the page.
bool CameraStreamSink::StatusTest(int s) {
    if (s == kNoScreen) return false;
    const auto settings = SettingsSnapshot();
    const int selected = g_Settings.g_nSelectedCamera.load(std::memory_order_relaxed);
    const int page = g_Settings.g_nScrollPage.load(std::memory_order_relaxed);
    if (settings->SCROLLVIEW == 0) return s < settings->VIEW || s == selected - 1;
    return settings->SCROLLVIEW == 1 && OnPage(s, settings->VIEW, page);
}

// Null for a slot whose screen index lies outside 0..kLiveScreenCount-1; every caller checks for
// it.
ScreenState* CameraStreamSink::Screen(const CAMSLOT& slot) const {
    const int s = slot.screen.load(std::memory_order_relaxed);
    return s >= 0 && s < kLiveScreenCount ? &g_ViewSlot[static_cast<std::size_t>(s)] : nullptr;
}

void CameraStreamSink::ShowStatus(const CAMSLOT& slot) const {
    ScreenState* screen = Screen(slot);
    if (screen && StatusTest(screen->Index())) screen->RequestRepaint();
}

// With visibleOnly the repaint goes through StatusTest, so off-page screens only store the state;
// false repaints regardless.
void CameraStreamSink::SetLiveState(const CAMSLOT& slot, int state, bool visibleOnly) const {
    ScreenState* screen = Screen(slot);
    if (!screen) return;
    screen->liveState.store(state, std::memory_order_relaxed);
    if (visibleOnly)
        ShowStatus(slot);
    else
        screen->RequestRepaint();
}

// Acts only when EVFLAG bit 0 is set and the state is not already idle, which saves a repaint.
void CameraStreamSink::LiveStateReset(const CAMSLOT& slot) const {
    ScreenState* screen = Screen(slot);
    if (screen && (SettingsSnapshot()->EVFLAG & 1) && screen->liveState.load(std::memory_order_relaxed) != kLiveIdle)
        SetLiveState(slot, kLiveIdle);
}

long long CameraStreamSink::Ms(Clock::SteadyPoint since) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Current().SteadyNow() - since).count();
}

// A fresh detector each start; the rest of the motion state below is rebuilt from the slot's
// config.
void CameraStreamSink::OnStart(CAMSLOT& slot) {
    m_detector = std::make_unique<CMotionDetect>();
    m_detector->Reset();
    const CamSlotConfig& cfg = slot.config;
    // Negative config values count as 0, and long long keeps the products below from overflowing
    // int.
    const long long rate = std::max(cfg.recordRate, 0), pre = std::max(cfg.preSeconds, 0),
                    post = std::max(cfg.postSeconds, 0);
    // Values from the data file are not bounded by the dialog's checks.
    m_n = static_cast<int>(std::min(rate * pre, kMaxPreEventFrames));
    // Record rate 5 and 2 post-seconds give (5+1)*2 = 12 post-event frames.
    m_p = static_cast<int>(std::min((rate + 1) * post, static_cast<long long>(INT_MAX)));
    // The ring holds m_n + 2 entries; m_bitmapEntry -1 means no entry holds a decode yet.
    m_ring.assign(static_cast<std::size_t>(m_n) + 2, RingFrame{});
    m_bitmapEntry = -1;
    if (theCameraPreSet.Exists()) {
        // The record is kept under the camera's whole name, which a slot may hold cut.
        const std::string name = slot.Name();
        const auto sameCamera = [&name](const std::string& stored) { return SlotNamesEqualNoCase(stored, name); };
        // Found only when the lookup returns exactly 1.
        m_presetFound = theCameraPreSet->GetPreSetWhere(sameCamera, m_preset) == 1;
    }
    if (m_presetFound) {
        for (int z = 0; z < PresetZones::kZones; ++z) {
            m_zones.defined[z] = m_preset.defined[z];
            m_zones.left[z] = m_preset.left[z];
            m_zones.top[z] = m_preset.top[z];
            m_zones.right[z] = m_preset.right[z];
            m_zones.bottom[z] = m_preset.bottom[z];
        }
    }
}

void CameraStreamSink::OnConnectFailed(CAMSLOT& slot) {
    if (ScreenState* screen = Screen(slot)) screen->RequestRepaint();  // the tile shows the connection error
}

// Pacing restarts with each connection, so a reconnect does not owe a burst of frames for the time
// it was down.
void CameraStreamSink::OnConnected(CAMSLOT&) {
    const Clock::SteadyPoint now = Clock::Current().SteadyNow();
    m_displayClock = m_secondClock = m_continuousClock = m_motionClock = now;
    m_shown = m_shownThisSecond = m_k1 = m_k2 = 0;
}

// The live state is reset before the repaint so the tile shows idle along with the error.
void CameraStreamSink::OnReceiveFailed(CAMSLOT& slot) {
    LiveStateReset(slot);
    if (ScreenState* screen = Screen(slot)) screen->RequestRepaint();
}

void CameraStreamSink::OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) {
    const CamSlotConfig& cfg = slot.config;
    // Which steps want the frame decoded: one full-size decode serves both the motion
    // step and the screen when both want it.
    const long long t = Ms(m_displayClock);
    // Display frame m_shown is due once t exceeds its slot: at display rate 10, frame 4 waits
    // until t > 400 ms.
    const bool displayDue = t > Interval(cfg.displayRate) * m_shown;
    ScreenState* screen = Screen(slot);
    const bool draw = displayDue && screen && FrameTest(screen->Index());
    m_saved = false;
    const long long t2 = Ms(m_motionClock);
    const long long due = Interval(cfg.recordRate) * m_k2;
    // The motion step is unpaced while the detector is not ready; once ready, frames arriving
    // before the next record-rate slot skip it.
    const bool motionPaced = !(m_ready == 1 && t2 < due);
    const bool motionStep = motionPaced && cfg.recordMode == 2;
    BitmapImage decoded;
    std::shared_ptr<ScreenPicture> picture;
    DecodeExtras extras;
    if (motionStep) {
        // The reference is planned before decoding so that the decoder can count changed pixels
        // against it as it decodes.
        m_against.reference = PlannedReference();
        extras.against = &m_against;
        // While the post-event frames run, every frame is written: it is encoded for
        // that while it is decoded.
        if (m_postCountdown > 0 && Writes(cfg)) {
            extras.recorded = &m_recorded;
            extras.quality = SettingsSnapshot()->JPEGQUA;
        }
    }
    // When both the screen and the motion step want the frame, one decode also yields the screen
    // picture.
    if (draw && motionStep) {
        decoded = CDiv::JpegToBmpWithPicture(jpeg, length, *screen, cfg.flip, picture, extras);
        if (!decoded) NoteRefusal(slot);
    }

    if (displayDue) {
        ++m_shown;
        ++m_shownThisSecond;
        if (draw) {
            const PresetZones* zones = m_presetFound ? &m_zones : nullptr;
            if (motionStep)
                CDiv::DrawDecoded(jpeg, length, decoded, std::move(picture), *screen, zones, m_zone, m_measure,
                                  m_ready, m_moving, m_everReady, cfg.flip, CDiv::kNoTime);
            else if (!CDiv::DrawJpeg(jpeg, length, *screen, zones, m_zone, m_measure, m_ready, m_moving, m_everReady,
                                     cfg.flip, CDiv::kNoTime))
                NoteRefusal(slot);
        }
        // Reset on every due frame, drawn or not.
        slot.secondsSinceShown.store(0, std::memory_order_relaxed);
    }
    // After an hour the counter and clock restart so the interval times m_shown stays small.
    if (t >= kHourMs) {
        m_shown = 0;
        m_displayClock = Clock::Current().SteadyNow();
    }

    bool decodes = true;
    if (motionPaced) {
        // m_k2 advances only when its slot is reached, so early frames taken while not ready do
        // not use up slots.
        if (t2 >= due) ++m_k2;
        if (motionStep) {
            // A frame that was not drawn is decoded here with the same extras.
            if (!draw) decoded = Decode(slot, jpeg, length, extras);
            decodes = MotionStep(slot, jpeg, length, std::move(decoded), extras);
            // Cleared so that the reference bitmap is not held until the next frame.
            m_against = {};
            if (decodes && m_ready == 1) m_everReady = 1;
        }
    }
    if (t2 >= kHourMs) {
        m_k2 = 0;
        m_motionClock = Clock::Current().SteadyNow();
    }
    // A frame that does not decode skips the preset return and continuous recording.
    if (!decodes) return;
    PresetReturn(slot);
    Continuous(slot, jpeg, length);
}

BitmapImage CameraStreamSink::Decode(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length,
                                     DecodeExtras extras) {
    BitmapImage bitmap = CDiv::JpegToBmp(jpeg, length, extras);
    if (!bitmap) NoteRefusal(slot);
    return bitmap;
}

// Requires a home or mirror folder and a schedule check returning exactly 1.
bool CameraStreamSink::Writes(const CamSlotConfig& cfg) {
    return (!cfg.homeDir.empty() || !cfg.mirrorDir.empty()) &&
           CShare::IsInSchedule(cfg.schedule, Clock::Current().LocalNow()) == 1;
}

// As MotionStep picks the reference: the kept frame while the post-event frames run,
// else the ring entry before the one the frame goes into.
BitmapImage CameraStreamSink::PlannedReference() const {
    // Zone checks need no whole-frame reference; in the post phase Compare returns 0 while moving,
    // so none is planned then.
    if (ZonesActive()) return {};
    if (m_postCountdown > 0) return m_moving == 1 ? BitmapImage() : m_kept;
    // Wraps the index as MotionStep will before taking the previous entry; an index beyond the
    // ring gives none.
    const auto reference = static_cast<std::size_t>(MotionRing::Previous(MotionRing::Wrapped(m_ringIndex, m_n), m_n));
    return reference < m_ring.size() ? m_ring[reference].bitmap : BitmapImage();
}

void CameraStreamSink::NoteRefusal(const CAMSLOT& slot) {
    const JpegCodec::Refusal refusal = JpegCodec::LastRefusal();
    // Logs once per sink; a None refusal or no log file logs nothing and keeps the first-time flag
    // unset.
    if (refusal == JpegCodec::Refusal::None || m_refusalLogged || !theLog.Exists()) return;
    m_refusalLogged = true;
    const IPv4Address& a = slot.config.address;
    theLog->Write(StrFormat("CHttp: JPEG frame refused (%s) [node=%d.%d.%d.%d:%d]", JpegCodec::RefusalText(refusal), a[0],
                            a[1], a[2], a[3], slot.config.port));
}

bool CameraStreamSink::ZonesActive() const {
    // Time mode 0 means always; mode 1 means only within the hour range; any other mode leaves the
    // zones inactive.
    return m_presetFound &&
           (m_preset.timeMode == 0 || (m_preset.timeMode == 1 && CHttp::IsHourInRange(m_preset.fromHour, m_preset.toHour) == 1));
}

int CameraStreamSink::Compare(const BitmapImage& c, const BitmapImage& r, bool postPhase) {
    if (ZonesActive()) {
        m_zonesUsed = 0;
        // While the camera is moving its picture shifts, so zone results are forced to 0.
        if (m_moving == 1) {
            m_measure = 0;
            return 0;
        }
        int average = 0;
        const int result = m_detector->CheckZones(c.Data(), c.FileSize(), r.Data(), r.FileSize(), &average, m_preset,
                                                  &m_zone, &m_measure, &m_ready);
        m_zonesUsed = 1;
        return result;
    }
    m_zonesUsed = 0;
    // The whole-frame check is skipped during movement only in the post phase.
    if (m_moving == 1 && postPhase) {
        m_measure = 0;
        return 0;
    }
    // The black share is not used here.
    int average = 0;
    // Counts gathered during decode are used when they match these two pictures; otherwise the
    // full comparison runs.
    const int result =
        m_against.Counted(c, r)
            ? m_detector->CheckCounted(c.Data(), c.FileSize(), r.Data(), r.FileSize(), m_against.counts, &average,
                                       nullptr, &m_ready)
            : m_detector->Check(c.Data(), c.FileSize(), r.Data(), r.FileSize(), &average, nullptr, &m_ready);
    m_measure = result;
    m_zone = -1;
    return result;
}

// The command text is kept in slot.command; the hook wins over g_CamSlot, and with neither nothing
// is sent.
void CameraStreamSink::SendPreset(CAMSLOT& slot, int preset) {
    slot.command = StrFormat("Set?Func=PresetCnt&Kind=%d", preset);
    CameraRequest request{slot.config.address, slot.config.port, slot.User(), slot.config.password, slot.command};
    if (m_hooks.startPreset)
        m_hooks.startPreset(std::move(request));
    else if (g_CamSlot.Exists())
        g_CamSlot->StartPresetControl(std::move(request));
}

void CameraStreamSink::ZoneHit(CAMSLOT& slot, bool normalPhase) {
    if (!m_zonesUsed) return;
    const int sensitivity = slot.config.sensitivity;
    // A hit needs the measure strictly above sensitivity, a ready detector, a zone index within
    // range whose move flag is 1, and a camera not already moving.
    const bool hit = m_measure > sensitivity && m_ready == 1 && m_zone >= 0 && m_zone < CPreSet::kAreas &&
                     m_preset.move[m_zone] == 1 && m_moving == 0;
    if (hit) {
        if (g_Settings.g_bPresetDlgOpen.load(std::memory_order_relaxed) == 0) {
            // m_moves counts consecutive hits; with kMovesInARow 4, a fifth hit in a row resets
            // the zone detector instead of moving.
            if (m_moves > kMovesInARow - 1) {
                m_detector->ResetZones();
                m_ready = 0;
                m_measure = 0;
            } else {
                SendPreset(slot, m_preset.preset[m_zone]);
                ++m_moves;
                if (m_preset.sound == 1) {
                    if (m_hooks.alarm)
                        m_hooks.alarm();
                    else if (theAction.Exists())
                        theAction->PlaySound();
                }
            }
        }
        // The camera counts as moving even when the dialog suppressed the command, which pauses
        // zone checks until PresetReturn clears it.
        m_moveClock = Clock::Current().SteadyNow();
        m_moving = 1;
        if (normalPhase) SetLiveState(slot, kLiveMoving);
    }
    // A quiet frame restarts the run of hits.
    if (!(m_measure > sensitivity)) m_moves = 0;
}

bool CameraStreamSink::MotionStep(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length, BitmapImage decoded,
                                  const DecodeExtras& extras) {
    const CamSlotConfig& cfg = slot.config;
    m_ringIndex = MotionRing::Wrapped(m_ringIndex, m_n);
    RingFrame& entry = m_ring[static_cast<std::size_t>(m_ringIndex)];
    // Freed before the decode check, so a frame that failed leaves an empty entry.
    entry.Free();
    if (!decoded) return false;
    // The ring keeps each frame as received; only the newest entry keeps its decode as
    // well, for the next comparison and for a write.
    entry.jpeg.assign(jpeg, jpeg + length);
    entry.bitmap = std::move(decoded);
    // The encoded copy made during decode is swapped in for the writer to use.
    if (extras.recorded && !extras.recorded->empty()) {
        entry.recorded.swap(*extras.recorded);
        entry.recordedQuality = extras.quality;
    }
    entry.taken = Clock::Current().LocalNow();
    const BitmapImage current = entry.bitmap;
    const std::string name = slot.Name();

    if (m_postCountdown > 0) {
        if (!m_kept) {
            m_kept = current;
        } else {
            const int result = Compare(current, m_kept, true);
            ZoneHit(slot, false);
            // Post phase: a change at or above sensitivity restarts the countdown at m_p, so with
            // m_p 12, writing continues 12 frames past the last change.
            if (result >= cfg.sensitivity) m_postCountdown = m_p;
            m_kept = current;
        }
        const int written = SaveMotionFrames(slot, name);
        --m_postCountdown;
        m_saved = true;
        // A writer result of 0 sets the motion live state.
        if (written == 0) SetLiveState(slot, kLiveMotion);
    } else {
        const int refIndex = MotionRing::Previous(m_ringIndex, m_n);
        bool compared = false;
        int result = 0;
        {
            const RingFrame& refEntry = m_ring[static_cast<std::size_t>(refIndex)];
            // The reference is normally the previous frame, still decoded; an older one
            // (left by a write outside the schedule) is decoded again.
            const BitmapImage reference = refEntry.bitmap       ? refEntry.bitmap
                                          : refEntry.jpeg.empty() ? BitmapImage()
                                                                  : CDiv::JpegToBmp(refEntry.jpeg.data(), refEntry.jpeg.size());
            if (reference) {
                result = Compare(current, reference, false);
                compared = true;
            }
        }
        if (compared) {
            // Here motion needs a result strictly above sensitivity and a ready detector.
            if (result > cfg.sensitivity && m_ready == 1) {
                m_kept = current;
                // The event takes the frame as received; the ring entry goes with the write.
                const int written = SaveMotionFrames(slot, name);
                m_postCountdown = m_p;
                m_saved = true;
                if (written == 0) SetLiveState(slot, kLiveMotion);
                CameraEvents::RaiseForSlot(slot, kEventMotion, jpeg, length);
            }
            ZoneHit(slot, true);
        }
    }
    // Only the newest entry keeps its decode, so at most one ring bitmap stays in memory.
    if (m_bitmapEntry >= 0 && m_bitmapEntry != m_ringIndex)
        m_ring[static_cast<std::size_t>(m_bitmapEntry)].bitmap = BitmapImage();
    m_bitmapEntry = m_ringIndex;
    // The kept frame is compared only while the post-event countdown runs.
    if (m_postCountdown == 0) m_kept = BitmapImage();
    // After a write the ring starts again at 0, so the next event gathers fresh pre-event frames;
    // otherwise the index advances and is wrapped on the next call.
    if (m_saved)
        m_ringIndex = 0;
    else
        ++m_ringIndex;
    return true;
}

int CameraStreamSink::SaveMotionFrames(CAMSLOT& slot, const std::string& name) {
    const CamSlotConfig& cfg = slot.config;
    int recorded = 0;
    const int r = CDiv::SaveJpegEx(cfg.homeDir, cfg.mirrorDir, name, m_ringIndex, m_n, m_ring, cfg.flip, slot, &recorded);
    // Written frames are counted only when RECLOG is 1 and the slot has a counter.
    if (recorded > 0 && SettingsSnapshot()->RECLOG == 1 && cfg.recordCounter) cfg.recordCounter->fetch_add(recorded);
    return r;
}

void CameraStreamSink::PresetReturn(CAMSLOT& slot) {
    if (m_moving != 1) return;
    const long long t3 = Ms(m_moveClock);
    const long long runMs = static_cast<long long>(m_preset.runTime) * 1000;
    // After runTime seconds, preset 0 is sent once (m_returned).
    if (t3 >= runMs && m_returned == 0) {
        if (g_Settings.g_bPresetDlgOpen.load(std::memory_order_relaxed) == 0) SendPreset(slot, 0);
        m_returned = 1;
    }
    // Moving clears kMovePause seconds later: with runTime 10, the return is sent at 10 s and zone
    // checks resume at 16 s.
    if (t3 >= runMs + kMovePause * 1000LL) {
        m_moving = 0;
        m_returned = 0;
    }
}

void CameraStreamSink::Continuous(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) {
    const CamSlotConfig& cfg = slot.config;
    const long long t1 = Ms(m_continuousClock);
    // Paced like the motion step: slot k1 is due at Interval times k1.
    if (t1 >= Interval(cfg.recordRate) * m_k1) {
        ++m_k1;
        if (cfg.recordMode == 1 && !m_saved) {
            const int r = CDiv::SaveJpeg(cfg.homeDir, cfg.mirrorDir, slot.Name(), jpeg, length, cfg.flip, slot);
            // Result 0 counts and marks the frame recorded; result 2 also resets
            // secondsSinceRecorded but shows idle.
            if (r == 0) {
                if (SettingsSnapshot()->RECLOG == 1 && cfg.recordCounter) cfg.recordCounter->fetch_add(1);
                SetLiveState(slot, kLiveRecorded);
                slot.secondsSinceRecorded.store(0, std::memory_order_relaxed);
            } else {
                SetLiveState(slot, kLiveIdle, false);
                if (r == 2) slot.secondsSinceRecorded.store(0, std::memory_order_relaxed);
            }
        }
    }
    if (t1 >= kHourMs) {
        m_k1 = 0;
        m_continuousClock = Clock::Current().SteadyNow();
    }
}

// The hook gets every report; otherwise only the selected live screen's rate or -1 reaches the
// status bar.
void CameraStreamSink::ReportRate(int screen, int framesPerSecond) const {
    if (m_hooks.frameRate)
        m_hooks.frameRate(screen, framesPerSecond);
    else if (framesPerSecond == -1 || screen == g_nSelectedLiveScreen.load(std::memory_order_relaxed))
        FrameReports::SetFrameRate(framesPerSecond);
}

void CameraStreamSink::OnBlock(CAMSLOT& slot) {
    // At most one report per second, with the count capped at the display rate.
    if (Ms(m_secondClock) < 1000) return;
    if (ScreenState* screen = Screen(slot))
        ReportRate(screen->Index(), static_cast<int>(std::min<long long>(m_shownThisSecond, slot.config.displayRate)));
    m_shownThisSecond = 0;
    m_secondClock = Clock::Current().SteadyNow();
    // With EVFLAG bit 0 set and no continuous recording, motion and moving marks fall back to idle
    // each second.
    if ((SettingsSnapshot()->EVFLAG & 1) && slot.config.recordMode != 1) SetLiveState(slot, kLiveIdle);
}

void CameraStreamSink::OnEnd(CAMSLOT& slot) {
    m_ring.clear();
    m_kept = BitmapImage();
    if (ScreenState* screen = Screen(slot)) {
        const bool wasLive = screen->liveState.load(std::memory_order_relaxed) != kLiveIdle;
        screen->Clear();
        screen->slotIndex.store(0, std::memory_order_relaxed);
        if ((SettingsSnapshot()->EVFLAG & 1) && wasLive) screen->liveState.store(kLiveIdle, std::memory_order_relaxed);
        // The release store follows the clearing, so a thread that loads the mark with acquire
        // sees a cleared screen.
        screen->freeMark.store(ScreenState::kFree, std::memory_order_release);
        screen->RequestRepaint();
        ReportRate(screen->Index(), -1);
    } else {
        // Without a screen, -1 is still reported.
        ReportRate(kNoScreen, -1);
    }
}
