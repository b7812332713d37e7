#pragma once
// The network camera bar without its window: the working lists of network cameras,
// camera models, presets and deleted cameras that the rest of the station reads, the
// bar's commands (add, edit, delete, connect, disconnect, camera control), and the
// waits of disconnect and of the automatic connection, which run as timed steps so
// that the window never stops.
//
// Threads: everything here runs on the user-interface thread, except TakeSnapshot and
// the Post functions, which any thread may call. Other threads work on copies and
// post their results keyed by camera number.

#include "cameras/Cgi.h"
#include "cameras/DelCamera.h"
#include "cameras/NCamera.h"
#include "cameras/PreSet.h"
#include "platform/Global.h"
#include "video/bars/AutoConnectPlan.h"
#include "video/bars/BarRules.h"
#include "video/network/Http.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ICameraCtlBarView;
class StreamSink;
struct CameraDlgData;

class CCameraCtlBarCore {
public:
    static constexpr int kMaxCameras = 64;
    static constexpr int kDisconnectRounds = 200;
    static constexpr int kDisconnectRoundMs = 100;
    static constexpr int kAutoConnectPauseMs = 1000;

    // Row status (column 0 and its image).
    static constexpr int kRowIdle = BarRules::kRowIdle;
    static constexpr int kRowConnected = BarRules::kRowConnected;
    static constexpr int kRowRecording = BarRules::kRowRecording;

    // Camera-control commands.
    enum ControlCommand { kHome = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kZoomIn = 5, kZoomOut = 6 };

    // What a connect gives the camera's receive thread.
    using SinkFactory = std::function<std::unique_ptr<StreamSink>()>;

    // Copies of the working lists for other threads, in list order.
    struct Snapshot {
        std::vector<CNCamera> cameras;
        std::vector<CCgi> models;
        // The frames recorded this hour by each camera, shared with its slot.
        std::vector<std::shared_ptr<std::atomic<int>>> recordCounters;
    };

    CCameraCtlBarCore();
    ~CCameraCtlBarCore();
    CCameraCtlBarCore(const CCameraCtlBarCore&) = delete;
    CCameraCtlBarCore& operator=(const CCameraCtlBarCore&) = delete;

    // The window; nullptr detaches it and ends a running wait.
    void Attach(ICameraCtlBarView* view);

    // Loads the network cameras, camera models, presets and deleted cameras into the
    // working lists and shows the rows, the first one selected.
    void OnInitDialog();

    // Commands of the bar.
    void OnAdd();
    void OnEdit();
    void OnDblclkList();
    void OnDelete();
    void OnConnect();
    void OnDisconnect();
    void CameraControl(int command, int step);
    void OnClickList();
    // A click on a live screen: the row of the camera shown there is selected and
    // the camera-control buttons follow it.
    void OnScreenClicked(int screen);

    // The one-second timer: the automatic connection once after start-up, then the
    // camera-control buttons and the clock strips.
    void OnTimer();
    // The next step of a running wait (disconnect, delete, automatic connection).
    void Step();
    // true while a wait runs; the bar's commands are then disabled.
    bool Busy() const { return m_wait != nullptr; }
    bool AutoConnecting() const { return m_autoConnecting; }

    void UpdateControlButtons();
    // Selects the first row whose name, as a slot holds it, equals caption ignoring case.
    void SelectCameraOfView(std::string_view caption);

    // The connection slot of a connected camera: exact name (as slots hold it), state
    // not free; -1.
    static int FindSlot(std::string_view name);
    // Gives the lowest live slot carrying oldName (else the lowest slot of any state
    // with it) the new name; its screen's caption follows.
    static void RenameSlot(std::string_view oldName, std::string_view newName);

    // Marks of the status poll, by camera number; unknown numbers are ignored. The list
    // is saved by SavePollMarks, once for all marks of a poll pass.
    void SetPollMark(int number, int status);
    void SetPollFlags(int number, int flag);
    // Saves the list when marks have changed since the last save, on the camera store's
    // own thread (the window never waits for the disk).
    void SavePollMarks();

    // The working lists. The model and preset lists may be edited in place by their
    // dialogs, which then save them.
    const std::vector<CNCamera>& Cameras() const { return m_cameras; }
    std::vector<CCgi>& Models() { return m_models; }
    std::vector<CPreSet>& Presets() { return m_presets; }
    const std::vector<CDelCamera>& DeletedCameras() const { return m_deleted; }
    // A camera that the analog camera bar deleted joins the list, which is saved.
    void AddDeletedCamera(const CDelCamera& deleted);
    // Cameras whose records other dialogs changed (the preset dialog) are saved.
    CNCamera* CameraByNumber(int number);
    void SaveCameras();
    void SaveModels();
    void SavePresets();
    // Removes model index from the model list: cameras on later models follow theirs
    // (their index goes down with it), cameras on this one name no model (-1, which
    // connect and camera control refuse). Both lists are saved.
    void DeleteModel(int index);

    // The rows as the list shows them.
    int RowCount() const { return static_cast<int>(m_cameras.size()); }
    std::string CellText(int row, int column) const;  // CP932
    int RowImage(int row) const;                      // RowStatus
    bool RowMarked(int row) const;                    // column 8 holds "x": red text

    // Copies for other threads; never null.
    static std::shared_ptr<const Snapshot> TakeSnapshot();

    // The clock strips' text of the last tick: " %Y/%m/%d %H:%M:%S".
    static std::string ClockStripText();

    // For tests: what connects give their receive threads, and their socket time-outs.
    void SetSinkFactory(SinkFactory factory) { m_sinkFactory = std::move(factory); }
    void SetHttpTimeouts(HttpTimeouts timeouts) { m_timeouts = timeouts; }

private:
    struct Wait;
    struct DisconnectWait;
    struct AutoConnectWait;

    void ShowError(const std::string& text) const;
    // The selected row; -1, with the message (a UTF-8 literal) shown, when none is.
    int SelectedRowOrSay(const char* message) const;
    void SetRowStatus(int row, int status);
    int RowOfNumber(int number) const;
    const CCgi* ModelOf(const CNCamera& camera) const;
    void Publish() const;
    void Connect();
    // UpdateControlButtons when a slot's state does not match the home button's.
    void RefreshControlButtons();

    // Disconnect of row's camera; then is run once the wait has ended (also when the
    // camera did not let go).
    void StartDisconnect(int row, std::function<void()> then);
    void StepDisconnect(DisconnectWait& wait);
    void EndDisconnect(DisconnectWait& wait, bool freed);
    void DeleteCamera(int number);
    void StartAutoConnect();
    void StepAutoConnect(AutoConnectWait& wait);
    void EndAutoConnect(int lastScreen);
    void AfterFirstTick();
    void BeginWait(std::unique_ptr<Wait> wait);
    void EndWait();

    ICameraCtlBarView* m_view = nullptr;
    std::vector<CNCamera> m_cameras;
    std::vector<std::shared_ptr<std::atomic<int>>> m_counters;  // one per camera
    std::vector<int> m_rowStatus;                               // one per camera
    std::vector<CCgi> m_models;
    std::vector<CPreSet> m_presets;
    std::vector<CDelCamera> m_deleted;

    bool m_pollMarksUnsaved = false;
    int m_firstTickDone = 0;
    bool m_autoConnecting = false;
    int m_autoConnectScreen = 0;
    std::unique_ptr<Wait> m_wait;

    SinkFactory m_sinkFactory;
    HttpTimeouts m_timeouts;
};

extern Global<CCameraCtlBarCore> theCameraCtlBarCore;
