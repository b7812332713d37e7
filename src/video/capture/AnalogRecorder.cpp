/*
 * Each timer tick grabs the frame into the ring entry at m_ringIndex, then records it at once in
 * mode 1, records it during a post-event countdown, or compares it with the entry before. A change
 * at or above the sensitivity raises the motion event, hands the due ring frames to the writer and
 * starts the countdown. Frames that stop being compared go to the writer through Keep, and
 * SaveMotionFrames names their entries in a Submit job. The writer is held by reference and must
 * outlive the recorder.
 */
#include "video/capture/AnalogRecorder.h"

#include "app/Settings.h"
#include "app/Share.h"
#include "cameras/CameraDlgData.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "video/motion/MotionRing.h"
#include "video/picture/ClockStrip.h"
#include "video/screens/ScreenState.h"
#include "video/slots/CameraEvents.h"
#include "video/slots/CamSlot.h"

#include <algorithm>
#include <cstring>

namespace {

// rate x seconds in frames, for values that may come from a file: negative counts as 0,
// and the product never passes what the dialog's highest values give.
int FramesOf(int rate, int seconds) {
    // Both factors are clamped at 0 and multiplied in long long, so large values from a file
    // cannot overflow before the cap; e.g. rate 30 and -5 seconds give 0.
    const long long frames = static_cast<long long>(std::max(rate, 0)) * std::max(seconds, 0);
    return static_cast<int>(std::min(frames, CameraDlgData::kMaxEventFrames));
}

}  // namespace

CAnalogRecorder::CAnalogRecorder(CAMSLOT& slot, const Setup& setup, CAnalogFrameWriter& writer)
    : m_slot(slot), m_setup(setup), m_writer(writer) {
    m_n = FramesOf(setup.recordRate, setup.preSeconds);
    // n + 2 entries, so that entries 0 and 1 both exist when n is 0.
    m_ring.resize(static_cast<std::size_t>(m_n) + 2);
    m_detector.Reset();
}

int CAnalogRecorder::RingEntries() const { return MotionRing::Entries(m_n); }

std::size_t CAnalogRecorder::WriterQueueLimit(const Setup& setup) {
    const std::size_t ring = static_cast<std::size_t>(FramesOf(setup.recordRate, setup.preSeconds)) + 2;
    // E.g. rate 10 and 3 pre-event seconds give a ring of 32 and a limit of 2 x 32 + 100 = 164,
    // with 100 below the cap.
    return 2 * ring + static_cast<std::size_t>(std::max(FramesOf(setup.recordRate, 10), 10));
}

void CAnalogRecorder::SetLiveState(int state) {
    // Nothing happens when the camera is on no live screen, and a repaint is requested only when
    // the state changes.
    const int s = m_slot.screen.load(std::memory_order_relaxed);
    if (s < 0 || s >= kLiveScreenCount) return;
    ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(s)];
    if (screen.liveState.exchange(state, std::memory_order_relaxed) != state) screen.RequestRepaint();
}

bool CAnalogRecorder::Grab(Entry& entry, const CapturedFrame& frame) {
    if (entry.bitmap.Width() != frame.width || entry.bitmap.Height() != frame.height) {
        // The old bitmap is released before the new one is allocated, so both are never held
        // together.
        entry.bitmap = BitmapImage();
        // Every row is copied over: only the fill bytes at the row ends need to be 0.
        entry.bitmap = BitmapImage::CreateForOverwrite(frame.width, frame.height);
        if (!entry.bitmap) return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
    // The capture rows come top first and land in reverse row order; only width x 3 bytes of each
    // row are copied, since the stride may be larger.
    for (int r = 0; r < frame.height; ++r)
        std::memcpy(entry.bitmap.Row(frame.height - 1 - r), frame.data + static_cast<std::size_t>(r) * frame.stride, rowBytes);
    return true;
}

void CAnalogRecorder::Compress(int j) {
    Entry& entry = m_ring[static_cast<std::size_t>(j)];
    if (!entry.bitmap) return;
    // When no directory is set, the bitmap is dropped and the writer is never told.
    if (Records()) m_writer.Keep(j, std::move(entry.bitmap), entry.taken);
    entry.bitmap = BitmapImage();
}

void CAnalogRecorder::SaveMotionFrames() {
    CAnalogFrameWriter::Job job;
    const auto take = [&](int j) {
        Entry& entry = m_ring[static_cast<std::size_t>(j)];
        // Only entries holding a frame go into the job; every visited entry is emptied either way.
        if (entry.held && Records()) {
            Compress(j);
            job.entries.push_back(j);
        }
        entry.bitmap = BitmapImage();
        entry.held = false;
    };
    for (int j : MotionRing::WriteOrder(m_ringIndex, m_n)) take(j);
    if (m_n == 0)
        for (Entry& entry : m_ring) {  // only the current frame is written; the other one goes
            entry.bitmap = BitmapImage();
            entry.held = false;
        }
    // No job goes out when no entry held a frame or no directory is set.
    if (job.entries.empty()) return;
    job.cameraName = m_slot.Name();
    job.homeDir = m_setup.homeDir;
    job.mirrorDir = m_setup.mirrorDir;
    job.deviceLabel = m_setup.deviceLabel;
    job.eventFlag = m_slot.config.eventFlag;
    m_writer.Submit(std::move(job));
}

void CAnalogRecorder::CountRecorded() {
    if (m_setup.homeDir.empty() && m_setup.mirrorDir.empty()) return;
    // The counter goes up only when RECLOG is 1 and a counter was given.
    if (SettingsSnapshot()->RECLOG == 1 && m_setup.recordCounter) m_setup.recordCounter->fetch_add(1);
}

CAnalogRecorder::TickResult CAnalogRecorder::OnTimer(const CapturedFrame* frame) {
    const LocalTime now = Clock::Current().LocalNow();
    // Only a result of exactly 1 counts as within the schedule.
    if (CShare::IsInSchedule(m_slot.config.schedule, now) != 1) {
        SetLiveState(kLiveIdle);
        return TickResult::Skipped;
    }
    if (!frame || !frame->data || frame->width <= 0 || frame->height <= 0) return TickResult::Skipped;

    // Wrapped first because the last tick may have left the index one past the ring's end.
    m_ringIndex = MotionRing::Wrapped(m_ringIndex, m_n);
    Entry& entry = m_ring[static_cast<std::size_t>(m_ringIndex)];
    if (!Grab(entry, *frame)) return TickResult::OutOfMemory;
    const auto settings = SettingsSnapshot();
    if (settings->INTIME != 0) ClockStrip::Draw(entry.bitmap, now);
    entry.taken = now;
    entry.held = true;
    const bool showState = (settings->EVFLAG & 1) != 0;

    // Continuous mode saves every frame at once, with no comparison.
    if (m_setup.recordMode == 1) {
        if (showState) SetLiveState(kLiveRecorded);
        SaveMotionFrames();
        CountRecorded();
        return TickResult::Grabbed;
    }
    if (m_setup.recordMode != 2) return TickResult::Grabbed;

    if (m_postCountdown > 0) {
        if (showState) SetLiveState(kLiveMotion);
        SaveMotionFrames();
        --m_postCountdown;
        // Resetting to 0 makes each countdown frame go through entry 0 and be saved alone.
        m_ringIndex = 0;
        CountRecorded();
        return TickResult::Grabbed;
    }

    const int reference = MotionRing::Previous(m_ringIndex, m_n);
    const BitmapImage& previous = m_ring[static_cast<std::size_t>(reference)].bitmap;
    // With no reference yet, as on the first tick or after a save, the frame is kept to be the
    // next tick's reference.
    if (!previous) {
        ++m_ringIndex;
        return TickResult::Grabbed;
    }
    int average = 0, black = 0, ready = 0;
    const int change = m_detector.Check(entry.bitmap.Data(), entry.bitmap.FileSize(), previous.Data(), previous.FileSize(),
                                        &average, &black, &ready);
    m_slot.lastMotion = black;
    m_overlay = ready == 1 ? StrFormat("%d%%", change) : "initialize...";
    // E.g. sensitivity 20 and a change of 25 count as motion.
    if (change >= m_setup.sensitivity) {
        if (showState) SetLiveState(kLiveMotion);
        CameraEvents::Execute(kEventMotion, m_slot.config.eventFlag, 1, m_slot.Name(), "", m_setup.deviceLabel,
                              entry.bitmap.Data(), static_cast<int>(entry.bitmap.FileSize()));
        SaveMotionFrames();
        m_ringIndex = 0;
        CountRecorded();
        // Set after the save; e.g. rate 10 and 5 post-event seconds save the next 50 ticks.
        m_postCountdown = FramesOf(m_setup.recordRate, m_setup.postSeconds);
    } else {
        if (showState) SetLiveState(kLiveIdle);
        // The next tick compares with this frame; the reference's turn is over.
        if (m_n != 0 && reference != m_ringIndex) Compress(reference);
    }
    // May move one past the ring's end; the next tick wraps it.
    ++m_ringIndex;
    return TickResult::Grabbed;
}
