#pragma once
// The analog camera bar without its window: the working list of analog and USB
// cameras that the rest of the station reads (BarLists), device detection, edit,
// delete, connect and disconnect, the capture readers of the connected cameras, and the
// one automatic connection after the network camera bar's, which runs as timed steps so
// that the window never stops.
//
// User-interface thread only. Record counters belong to their cameras (shared with the
// readers), not to list positions, so detection and deletion never move them.

#include "cameras/Camera.h"
#include "platform/Global.h"
#include "video/bars/BarRules.h"
#include "video/capture/CaptureVideo.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IAnaCamCtlBarView;

class CAnaCamCtlBarCore {
public:
    static constexpr int kColumns = 11;
    static constexpr int kAutoConnectPauseMs = 1000;
    static constexpr int kSlots = 64;

    // Row status (column 0 and its image).
    static constexpr int kRowIdle = BarRules::kRowIdle;
    static constexpr int kRowConnected = BarRules::kRowConnected;
    static constexpr int kRowRecording = BarRules::kRowRecording;

    CAnaCamCtlBarCore();
    ~CAnaCamCtlBarCore();
    CAnaCamCtlBarCore(const CAnaCamCtlBarCore&) = delete;
    CAnaCamCtlBarCore& operator=(const CAnaCamCtlBarCore&) = delete;

    // The window; nullptr detaches it and ends a running automatic connection.
    void Attach(IAnaCamCtlBarView* view);

    // Loads acamera.dat into the working list and shows the rows, the first selected.
    void OnInitDialog();

    // Commands of the bar.
    void OnDetect();
    void OnEdit();
    void OnDblclkList();
    void OnDelete();
    void OnConnect();
    void OnDisconnect();
    void OnClickList();

    // The one-second timer: the automatic connection once, after the network bar's.
    void OnTimer();
    // The next step of the automatic connection.
    void Step();
    bool Busy() const { return m_autoConnect != nullptr; }
    bool AutoConnecting() const { return m_autoConnecting; }
    // A tick of the frame timer of the reader on slot.
    void OnReaderTimer(int slot);

    // The destroy step: every running capture reader stops (the slots stay as they are).
    void StopAll();

    // Registers one detected device input with the option dialog's defaults as row
    // row: 0 done, 1 refused (the recording folder could not be had; said in a box).
    int AddCamera(const std::string& deviceName, int input, int row);

    // The lowest connection slot in state 3 carrying exactly this name (as slots hold
    // it), any camera type; -1 when none.
    static int FindSlot(std::string_view name);

    const std::vector<CCamera>& Cameras() const { return m_cameras; }
    int RowCount() const { return static_cast<int>(m_cameras.size()); }
    std::string CellText(int row, int column) const;  // CP932
    int RowImage(int row) const;                      // RowStatus
    bool RowMarked(int row) const;                    // column 10 holds "x": red text
    // The frames recorded this hour by the camera of row, shared with its reader.
    std::shared_ptr<std::atomic<int>> RecordCounter(int row) const;
    // The reader on slot; nullptr when none (tests).
    const CCaptureVideo* Reader(int slot) const;

private:
    struct AutoConnectWait;

    void ShowError(const char* utf8) const;
    int SelectedRowOrSay(const char* utf8) const;
    int RowOfNumber(int number) const;
    void SetRowStatus(int row, int status);
    bool HasRow(const std::string& device, int input) const;
    void Save();
    void Connect();
    void Disconnect(int row, int slot);
    // The end of a reader's start (not called when the reader was stopped first).
    void OnReaderStarted(int slot, const CCaptureVideo::StartOutcome& outcome);
    void StartAutoConnect();
    void StepAutoConnect();
    void EndAutoConnect();

    IAnaCamCtlBarView* m_view = nullptr;
    std::vector<CCamera> m_cameras;
    std::vector<std::shared_ptr<std::atomic<int>>> m_counters;  // one per camera
    std::vector<int> m_rowStatus;                               // one per camera
    std::array<std::unique_ptr<CCaptureVideo>, kSlots> m_readers;

    int m_autoConnectDone = 0;
    bool m_autoConnecting = false;
    int m_autoConnectScreen = 0;
    std::unique_ptr<AutoConnectWait> m_autoConnect;
};

extern Global<CAnaCamCtlBarCore> theAnaCamCtlBarCore;
