#pragma once
// The preset dialog without its window: for one network camera of the network camera
// bar, the motion areas drawn on a snapshot of its home position, the camera presets
// stored for them in the camera, the camera's sensitivity, the run time of a preset
// move, the active hours and the alarm flag, saved into the bar's working preset and
// camera lists.
//
// Threads: everything here runs on the user-interface thread, except the preview
// thread (a snapshot after another, decoded for Preview()) and the short threads that
// send the commands and take the first snapshot, each with its own copy of what it
// sends. Nothing waits on the user-interface thread: the first snapshot and the wait
// after storing a preset are timed steps (Step()) with the dialog busy meanwhile.
// Stop() wakes every thread's socket and joins them, so closing never waits on a
// silent camera.

#include "cameras/Cgi.h"
#include "cameras/PreSet.h"
#include "platform/Clock.h"
#include "platform/SocketWaker.h"
#include "platform/WorkerGroup.h"
#include "video/network/Http.h"
#include "video/picture/SnapshotPicture.h"
#include "video/presets/AreaPicker.h"
#include "video/presets/PresetPaths.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CCameraCtlBarCore;
class IPreSetDlgView;

class CPreSetDlgCore {
public:
    struct Options {
        HttpTimeouts timeouts;
        std::chrono::milliseconds storeWait{1000};       // after a preset was stored, at least
        std::chrono::milliseconds stepInterval{20};      // of the timed steps
        std::chrono::milliseconds previewInterval{100};  // between the starts of two preview snapshots
    };

    // One row of the preset list: an area's number (1..8) and whether its camera preset
    // is stored ("設定済み") or not ("未設定").
    struct Row {
        int number = 0;
        bool stored = false;
    };

    // The fields of the dialog as typed (CP932) or chosen.
    struct Fields {
        std::string sensitivity;
        std::string runTime;
        bool activeHours = false;
        int fromHour = 0;
        int toHour = 0;
        bool sound = false;
    };

    CPreSetDlgCore(IPreSetDlgView& view, CCameraCtlBarCore& bar);
    CPreSetDlgCore(IPreSetDlgView& view, CCameraCtlBarCore& bar, Options options);
    ~CPreSetDlgCore();
    CPreSetDlgCore(const CPreSetDlgCore&) = delete;
    CPreSetDlgCore& operator=(const CPreSetDlgCore&) = delete;

    // Called on the preview thread after each new preview picture; set it before
    // OnInitDialog.
    void SetPreviewHandler(std::function<void()> handler) { m_previewHandler = std::move(handler); }

    // Opens the dialog for the camera of the bar's list row: the record, the rows and
    // the fields; starts the preview and the first snapshot. false, with the message
    // shown, when the row names no camera.
    bool OnInitDialog(int cameraRow);
    Fields InitialFields() const { return m_initialFields; }

    // The next step of a running timed step.
    void Step();
    bool Busy() const { return m_wait != Wait::None; }

    // The area picture: mouse input, in pixels of the 320 x 240 picture.
    void OnAreaPress(int x, int y);
    void OnAreaMove(int x, int y);
    void OnAreaRelease(int x, int y);
    const AreaPicker& Areas() const { return m_areas; }
    // The home-position snapshot (nullptr until it came).
    std::shared_ptr<const SnapshotPicture> AreaSnapshot() const { return m_areaSnapshot; }
    // The latest preview picture; any thread.
    std::shared_ptr<const SnapshotPicture> Preview() const;

    // The preset list.
    const std::vector<Row>& Rows() const { return m_rows; }
    void OnClickList();

    // Buttons.
    void OnCameraButton(PresetPaths::Button button);
    void OnGoPreset(int n);  // 1..8; 0 is the home preset
    void OnSetPreset();
    void OnDeletePreset();
    // Checks and saves the fields; true when saved (the dialog then ends).
    bool OnOK(const Fields& fields);
    void OnCancel();

    // Ends the preview and every command: sockets woken, threads joined.
    void Stop();

    // For tests.
    const CPreSet& WorkingRecord() const { return m_record; }
    bool NewRecord() const { return m_newRecord; }
    bool PreviewRunning() const { return m_previewRunning.load(); }

private:
    enum class Wait { None, FirstSnapshot, StoredPreset };
    struct Pending;

    void ShowError(const char* utf8) const;
    // The request of a command with the login the credentials flag chooses.
    CameraRequest Request(const std::string& path) const;
    void SendCommand(const std::string& path);
    void StartPreview();
    void PreviewLoop(CameraRequest camera);
    void StartFirstSnapshot();
    void StepFirstSnapshot();
    void StepStoredPreset();
    void BeginWait(Wait wait);
    void EndWait();
    // Selects the row of area i (the row whose number is i + 1).
    void SelectAreaRow(int i);
    int RowOfNumber(int number) const;
    void SaveRecord(const Fields& fields, int runTime);

    IPreSetDlgView& m_view;
    CCameraCtlBarCore& m_bar;
    Options m_options;

    int m_cameraNumber = 0;
    std::string m_cameraName;
    std::optional<CCgi> m_model;
    CPreSet m_record;
    bool m_newRecord = false;
    Fields m_initialFields;

    bool m_addressValid = false;
    CameraRequest m_camera;  // address, port, user and password of the camera
    int m_cameraCredentials = 1;  // 1: the camera's login; 0: MU and MP

    AreaPicker m_areas;
    std::vector<Row> m_rows;
    std::shared_ptr<const SnapshotPicture> m_areaSnapshot;

    Wait m_wait = Wait::None;
    std::shared_ptr<Pending> m_pending;
    Clock::SteadyPoint m_waitStart{};
    int m_waitPreset = 0;

    std::function<void()> m_previewHandler;
    std::atomic<int> m_previewRunning{0};
    SocketWaker m_previewWaker;
    mutable std::mutex m_previewMutex;
    std::shared_ptr<const SnapshotPicture> m_preview;
    std::thread m_previewThread;
    WorkerGroup m_workers;
    bool m_stopped = false;
};
