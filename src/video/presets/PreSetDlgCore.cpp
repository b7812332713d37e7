/*
 * Holds the logic of the preset dialog for one camera; the view is reached only through
 * `IPreSetDlgView`. `OnInitDialog` loads the camera's stored record (matched by name) or a fresh
 * one, then starts a preview thread and a worker for the first snapshot. Slow results come back
 * through a shared `Pending`: `BeginWait` asks the view for timed `Step` calls, and each `Step`
 * either reschedules or ends the wait. Buttons do nothing while `Busy()`. Area edits go through
 * `AreaPicker` into `m_rows` and `m_record`, which `OnOK` writes into the bar's preset list.
 * `Stop` ends all threads; `OnOK`, `OnCancel` and the destructor call it.
 */
#include "video/presets/PreSetDlgCore.h"

#include "app/LogFile.h"
#include "app/ThreadLog.h"
#include "app/Settings.h"
#include "cameras/CameraPreSet.h"
#include "platform/DialogNumbers.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CameraThreads.h"
#include "video/network/CamSlotTable.h"
#include "video/network/CommandReply.h"
#include "video/presets/PreSetDlgView.h"
#include "video/slots/CamSlot.h"

#include <algorithm>

namespace {

const char* const kFailed = "接続に失敗しました。\nOpenRequest error";
// The camera's status line is appended to this text when it is shown.
const char* const kRefused = "カメラがプリセットの設定を拒否しました。\nカメラの応答: ";

}  // namespace

// What a short thread hands back to the timed step that waits for it.
struct CPreSetDlgCore::Pending {
    // The mutex guards every field. The worker and `m_pending` share ownership, so a worker
    // finishing after `EndWait` or `Stop` has reset `m_pending` still writes into live memory.
    std::mutex mutex;
    bool done = false;
    CommandReply reply = CommandReply::NoAnswer;
    std::string statusLine;  // the camera's, for a refusal
    int length = 0;
    std::shared_ptr<const SnapshotPicture> picture;

    // Used for the first snapshot and for a worker that never started. `FinishReply` carries the
    // store command's reply and status line.
    void Finish(CommandReply r, int n = 0, std::shared_ptr<const SnapshotPicture> p = nullptr) {
        std::lock_guard lock(mutex);
        reply = r;
        length = n;
        picture = std::move(p);
        done = true;
    }
    void FinishReply(CommandReply r, std::string status) {
        std::lock_guard lock(mutex);
        reply = r;
        statusLine = std::move(status);
        done = true;
    }
};

CPreSetDlgCore::CPreSetDlgCore(IPreSetDlgView& view, CCameraCtlBarCore& bar) : CPreSetDlgCore(view, bar, Options{}) {}

CPreSetDlgCore::CPreSetDlgCore(IPreSetDlgView& view, CCameraCtlBarCore& bar, Options options)
    : m_view(view), m_bar(bar), m_options(options) {}

CPreSetDlgCore::~CPreSetDlgCore() { Stop(); }

void CPreSetDlgCore::ShowError(const char* utf8) const { m_view.ShowMessage(Mb(utf8), NoticeIcon::Error); }

// ---- initialisation ------------------------------------------------------------------------

bool CPreSetDlgCore::OnInitDialog(int cameraRow) {
    // On an invalid row nothing is loaded and no thread starts; the caller gets false.
    if (cameraRow < 0 || cameraRow >= m_bar.RowCount()) {
        ShowError("プリセットを設定するカメラを選択してください。");
        return false;
    }
    const CNCamera& camera = m_bar.Cameras()[static_cast<std::size_t>(cameraRow)];
    m_cameraNumber = camera.number;
    m_cameraName = camera.name;
    const std::vector<CCgi>& models = m_bar.Models();
    // A model index out of range leaves `m_model` empty, and `OnCameraButton` then refuses to
    // send.
    if (camera.model >= 0 && camera.model < static_cast<int>(models.size()))
        m_model = models[static_cast<std::size_t>(camera.model)];

    m_areas.SetOwner(SnapshotPicture::kWidth, SnapshotPicture::kHeight);
    CPreSet found;
    // Found as the camera's slot finds it, so that the zones edited are those it uses.
    const auto sameCamera = [&camera](const std::string& stored) { return SlotNamesEqualNoCase(stored, camera.name); };
    // Any result other than 1 falls through to a new record: run time 3, every preset -1,
    // `m_newRecord` true.
    if (theCameraPreSet.Exists() && theCameraPreSet->GetPreSetWhere(sameCamera, found) == 1) {
        m_record = found;
        for (int z = 0; z < CPreSet::kAreas; ++z) {
            m_areas.SetArea(z, found.defined[z], found.left[z], found.top[z], found.right[z], found.bottom[z]);
            // Rows exist only for defined zones, numbered from 1. A row counts as stored when the
            // zone's move flag is 1.
            if (found.defined[z]) m_rows.push_back({z + 1, found.move[z] == 1});
        }
        m_newRecord = false;
    } else {
        m_record = CPreSet();
        m_record.name = camera.name;
        m_record.runTime = 3;
        for (int& preset : m_record.preset) preset = -1;
        m_newRecord = true;
    }
    m_view.RowsReset();

    // Sensitivity comes from the camera entry, not from the preset record.
    m_initialFields.sensitivity = StrFormat("%d", camera.sensitivity);
    m_initialFields.runTime = StrFormat("%d", m_record.runTime);
    m_initialFields.activeHours = m_record.timeMode == 1;
    m_initialFields.fromHour = m_record.fromHour;
    m_initialFields.toHour = m_record.toHour;
    m_initialFields.sound = m_record.sound == 1;

    // With an address that fails to parse or a port outside 1–65535, no request is sent. The port
    // is then 0, there is no preview, and the first snapshot ends at once with length 0, which
    // closes the dialog.
    m_addressValid = ParseIPv4(camera.address.c_str(), m_camera.address) && camera.port >= 1 && camera.port <= 65535;
    m_camera.port = static_cast<std::uint16_t>(m_addressValid ? camera.port : 0);
    m_camera.user = camera.user;
    m_camera.password = camera.password;
    // 1 means the camera's own user and password. `Request` substitutes the settings' `MU`/`MP`
    // only while this is 0.
    m_cameraCredentials = 1;

    StartPreview();
    StartFirstSnapshot();
    return true;
}

// ---- threads -------------------------------------------------------------------------------

void CPreSetDlgCore::StartPreview() {
    // `m_stopped` keeps a preview from starting after `Stop`.
    if (!m_addressValid || m_stopped) return;
    m_previewRunning.store(1);
    m_previewThread = std::thread([this, camera = m_camera] { PreviewLoop(camera); });
}

void CPreSetDlgCore::PreviewLoop(CameraRequest camera) {
    // A camera whose pictures do not decode would log every snapshot's lines: folded.
    const ThreadLog::Scope routed(ThreadLog::MakeRoute(CHttp::NodeText(camera.address, camera.port)));
    CHttp http(m_options.timeouts, &m_previewWaker);
    std::vector<std::uint8_t> jpeg;
    // A `GetSnapshot` result of 0 ends the loop. The flag is checked again after each request,
    // because `Stop` may have cleared it while the request was blocked.
    while (m_previewRunning.load()) {
        const Clock::SteadyPoint started = Clock::Current().SteadyNow();
        if (http.GetSnapshot(camera.address, camera.port, camera.user, camera.password, jpeg) == 0) break;
        if (!m_previewRunning.load()) break;
        if (auto picture = SnapshotPicture::Decode(jpeg.data(), jpeg.size())) {
            {
                std::lock_guard lock(m_previewMutex);
                // `Preview` hands out a copy of this `shared_ptr`, so a reader keeps its picture
                // even after it is replaced here.
                m_preview = std::move(picture);
            }
            // The handler is called on the preview thread, not the view's.
            if (m_previewHandler) m_previewHandler();
        }
        const auto elapsed = Clock::Current().SteadyNow() - started;
        // Only the rest of the interval is slept. For example, a 500 ms interval after a 200 ms
        // request sleeps 300 ms. A false from `Sleep` (woken by `Stop`) ends the loop.
        if (elapsed < m_options.previewInterval &&
            !m_previewWaker.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(m_options.previewInterval - elapsed)))
            break;
    }
}

std::shared_ptr<const SnapshotPicture> CPreSetDlgCore::Preview() const {
    std::lock_guard lock(m_previewMutex);
    return m_preview;
}

void CPreSetDlgCore::StartFirstSnapshot() {
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    BeginWait(Wait::FirstSnapshot);
    // A positive length whose JPEG fails to decode still finishes with that length and a null
    // picture.
    const bool started = m_addressValid && m_workers.Start([pending, camera = m_camera, timeouts = m_options.timeouts](SocketWaker& waker) {
        CHttp http(timeouts, &waker);
        std::vector<std::uint8_t> jpeg;
        const int length = http.GetSnapshot(camera.address, camera.port, camera.user, camera.password, jpeg);
        pending->Finish(CommandReply::Done, length, length > 0 ? SnapshotPicture::Decode(jpeg.data(), jpeg.size()) : nullptr);
    });
    // When no worker starts, the pending result is finished at once, so the next `Step` ends the
    // wait.
    if (!started) pending->Finish(CommandReply::NoAnswer);
}

CameraRequest CPreSetDlgCore::Request(const std::string& path) const {
    CameraRequest request = m_camera;
    // `m_cameraCredentials` is 0 only inside `OnSetPreset`, around its single `Request` call.
    if (m_cameraCredentials == 0) {
        request.user = g_Settings.MU;
        request.password = g_Settings.MP;
    }
    request.path = path;
    return request;
}

void CPreSetDlgCore::SendCommand(const std::string& path) {
    // The path is checked before the address, so a bad model command is reported even for a camera
    // that cannot be reached.
    if (!PresetPaths::IsSafePath(path)) {
        if (theLog.Exists()) theLog->Write("CPreSetDlg: command path with control bytes refused");
        ShowError("カメラ機種のコマンドに使用できない文字が含まれています。");
        return;
    }
    if (!m_addressValid) return;
    // A plain command ends on its own after its one request, also when the dialog has
    // gone meanwhile.
    CameraRequest request = Request(path);
    // The request is handed to the shared slot when one exists; otherwise it runs on this dialog's
    // own workers.
    if (g_CamSlot.Exists()) g_CamSlot->StartCameraControl(std::move(request));
    else m_workers.Start([request](SocketWaker& waker) { CameraControlThread(request, waker); });
}

void CPreSetDlgCore::Stop() {
    // The order matters: clear the flag, wake any sleep or blocked socket, then join. Without the
    // wake, the join could wait a whole interval or a request timeout. A second call finds nothing
    // to join.
    m_stopped = true;
    m_previewRunning.store(0);
    m_previewWaker.Wake();
    if (m_previewThread.joinable()) m_previewThread.join();
    m_workers.StopAll();
    // Resetting `m_wait` makes later `Step` calls do nothing. Workers keep their own copy of the
    // `Pending`.
    m_wait = Wait::None;
    m_pending.reset();
}

// ---- timed steps ---------------------------------------------------------------------------

void CPreSetDlgCore::BeginWait(Wait wait) {
    m_wait = wait;
    m_waitStart = Clock::Current().SteadyNow();
    m_view.SetBusy(true);
    // The view is expected to call `Step` after this delay. Each unfinished `Step` reschedules
    // itself.
    m_view.ScheduleStep(static_cast<int>(m_options.stepInterval.count()));
}

void CPreSetDlgCore::EndWait() {
    m_wait = Wait::None;
    m_pending.reset();
    m_view.SetBusy(false);
}

void CPreSetDlgCore::Step() {
    // With `Wait::None`, `Step` does nothing, so a leftover tick after `EndWait` or `Stop` is
    // harmless.
    if (m_wait == Wait::FirstSnapshot) StepFirstSnapshot();
    else if (m_wait == Wait::StoredPreset) StepStoredPreset();
}

void CPreSetDlgCore::StepFirstSnapshot() {
    int length = 0;
    std::shared_ptr<const SnapshotPicture> picture;
    {
        std::lock_guard lock(m_pending->mutex);
        if (!m_pending->done) {
            m_view.ScheduleStep(static_cast<int>(m_options.stepInterval.count()));
            return;
        }
        length = m_pending->length;
        picture = m_pending->picture;
    }
    EndWait();
    // Length 0 means the snapshot request failed. The dialog reports it, stops its threads and
    // closes with false.
    if (length == 0) {
        ShowError("カメラの画像取得に失敗しました。");
        Stop();
        m_view.EndDialog(false);
        return;
    }
    // The snapshot is the fixed picture that the areas are drawn on; the preview keeps refreshing
    // separately.
    m_areaSnapshot = std::move(picture);  // a picture that does not decode leaves it empty
    m_view.AreasChanged();
    SelectAreaRow(0);
}

void CPreSetDlgCore::StepStoredPreset() {
    CommandReply reply;
    std::string statusLine;
    {
        std::lock_guard lock(m_pending->mutex);
        // The reply is shown only once it is done and at least `storeWait` has passed since
        // `BeginWait`. For example, a reply after 200 ms with a 2 s `storeWait` is held until 2 s.
        const bool waited = Clock::Current().SteadyNow() - m_waitStart >= m_options.storeWait;
        if (!m_pending->done || !waited) {
            m_view.ScheduleStep(static_cast<int>(m_options.stepInterval.count()));
            return;
        }
        reply = m_pending->reply;
        statusLine = m_pending->statusLine;
    }
    const int n = m_waitPreset;
    EndWait();
    if (reply == CommandReply::Refused) {
        // The camera was reached and said no: another fault than a failed connection.
        if (theLog.Exists()) theLog->Write(StrFormat("CPreSetDlg: preset %d refused by the camera: %s", n, statusLine.c_str()));
        m_view.ShowMessage(Mb(kRefused) + statusLine, NoticeIcon::Error);
        return;
    }
    // `NoAnswer` and any reply other than `Done` or `Refused` are reported as a failed connection.
    if (reply != CommandReply::Done) {
        ShowError(kFailed);
        return;
    }
    // Without a row for this number, only the record is updated.
    if (const int row = RowOfNumber(n); row >= 0) {
        m_rows[static_cast<std::size_t>(row)].stored = true;
        m_view.RowChanged(row);
    }
    m_view.ShowMessage(Mb("プリセットを設定しました。"), NoticeIcon::Information);
    // `n` counts from 1, so index `n - 1` is its zone. The zone is now marked as moving to preset
    // `n`.
    m_record.move[n - 1] = 1;
    m_record.preset[n - 1] = n;
}

// ---- areas and rows ------------------------------------------------------------------------

int CPreSetDlgCore::RowOfNumber(int number) const {
    // Rows are in creation order, not area order, so they are searched linearly by their 1-based
    // number.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].number == number) return static_cast<int>(i);
    return -1;
}

// Area index `i` has number `i + 1`. With no such row, -1 is passed to `SelectRow` unchanged.
void CPreSetDlgCore::SelectAreaRow(int i) { m_view.SelectRow(RowOfNumber(i + 1)); }

void CPreSetDlgCore::OnAreaPress(int x, int y) {
    // Only the press is blocked while busy; `Move` and `Release` act only on a drawing already
    // started.
    if (Busy()) return;
    if (m_areas.Press(x, y)) m_view.AreasChanged();
}

void CPreSetDlgCore::OnAreaMove(int x, int y) {
    if (m_areas.Move(x, y)) m_view.AreasChanged();
}

void CPreSetDlgCore::OnAreaRelease(int x, int y) {
    const AreaPicker::Outcome outcome = m_areas.Release(x, y);
    switch (outcome.kind) {
        case AreaPicker::Released::Registered: {
            const int i = outcome.area;
            m_view.AreasChanged();
            // The new row goes at the end, so rows keep the order in which areas were drawn.
            m_rows.push_back({i + 1, false});
            m_view.RowInserted(static_cast<int>(m_rows.size()) - 1);
            SelectAreaRow(i);
            const AreaPicker::Area& a = m_areas.At(i);
            // The record changes at once but is saved only by `OnOK`.
            m_record.defined[i] = 1;
            m_record.left[i] = a.x1;
            m_record.top[i] = a.y1;
            m_record.right[i] = a.x2;
            m_record.bottom[i] = a.y2;
            // The area is numbered as preset `i + 1`, and its row stays not stored until
            // `OnSetPreset` succeeds.
            m_record.preset[i] = i + 1;
            break;
        }
        case AreaPicker::Released::TooSmall: m_view.AreasChanged(); break;
        case AreaPicker::Released::Click:
            m_view.AreasChanged();
            SelectAreaRow(outcome.area);
            break;
        case AreaPicker::Released::None: break;
    }
}

void CPreSetDlgCore::OnClickList() {
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    // The row's number minus 1 is its area index.
    m_areas.SetCurrent(m_rows[static_cast<std::size_t>(row)].number - 1);
    m_view.AreasChanged();
}

// ---- buttons -------------------------------------------------------------------------------

void CPreSetDlgCore::OnCameraButton(PresetPaths::Button button) {
    if (Busy()) return;
    if (!m_model) {
        ShowError("選択されたカメラの機種が登録されていません。");
        return;
    }
    SendCommand(PresetPaths::ButtonPath(*m_model, button));
}

void CPreSetDlgCore::OnGoPreset(int n) {
    if (Busy()) return;
    SendCommand(PresetPaths::MoveToPreset(n));
}

void CPreSetDlgCore::OnSetPreset() {
    if (Busy()) return;
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        ShowError("設定するプリセットを選択してください。");
        return;
    }
    const int n = m_rows[static_cast<std::size_t>(row)].number;
    // Cancel aborts. The yes/no answer only chooses which credentials the store request uses.
    if (!m_view.AskOkCancel(Mb("プリセット ") + std::to_string(n) + Mb(" を設定します。よろしいですか？"))) return;
    const bool administrator =
        m_view.AskYesNo(Mb("プリセット設定には管理者権限が必要です。現在、カメラへのアクセス権限は管理者権限ですか？"));
    m_cameraCredentials = administrator ? 1 : 0;
    const CameraRequest request = Request(PresetPaths::StorePreset(n));
    // Reset right after building the request, so every later command uses the camera's own
    // credentials.
    m_cameraCredentials = 1;

    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    m_waitPreset = n;
    BeginWait(Wait::StoredPreset);
    const bool started = m_addressValid && m_workers.Start([pending, request, timeouts = m_options.timeouts](SocketWaker& waker) {
        CHttp http(timeouts, &waker);
        std::string statusLine;
        const CommandReply reply = SendCommandForReply(http, request, &statusLine);
        pending->FinishReply(reply, std::move(statusLine));
    });
    // A worker that never started reports `NoAnswer` at once, but the failure still shows only
    // after `storeWait`.
    if (!started) pending->Finish(CommandReply::NoAnswer);
}

void CPreSetDlgCore::OnDeletePreset() {
    if (Busy()) return;
    const int row = m_view.SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        ShowError("削除するプリセットを選択してください。");
        return;
    }
    const Row r = m_rows[static_cast<std::size_t>(row)];
    // A clear command is sent only for a preset stored on the camera. The area and row are removed
    // locally whatever the command's outcome, since it runs asynchronously.
    if (r.stored) SendCommand(PresetPaths::ClearPreset(r.number));
    m_areas.ClearArea(r.number - 1);
    m_view.AreasChanged();
    m_rows.erase(m_rows.begin() + row);
    m_view.RowRemoved(row);
    // Only the defined and move flags are cleared; the rectangle and preset number stay in the
    // record.
    m_record.defined[r.number - 1] = 0;
    m_record.move[r.number - 1] = 0;
}

// ---- saving --------------------------------------------------------------------------------

bool CPreSetDlgCore::OnOK(const Fields& fields) {
    if (Busy()) return false;
    // Accepted range is 0 to 100 inclusive.
    const unsigned sensitivity = ReadDialogUnsigned(fields.sensitivity);
    if (sensitivity > 100) {
        ShowError("感度が不正です。(0 ～ 100 %)");
        return false;
    }
    // Stored before the run time is checked.
    if (CNCamera* camera = m_bar.CameraByNumber(m_cameraNumber)) {
        // So a run time rejected below still leaves the new sensitivity saved while the dialog
        // stays open.
        camera->sensitivity = static_cast<int>(sensitivity);
        m_bar.SaveCameras();
    }
    const unsigned runTime = ReadDialogUnsigned(fields.runTime);
    // Accepted range is 1 to 10 inclusive.
    if (runTime < 1 || runTime > 10) {
        ShowError("プリセット実行時間が不正です。(1 ～ 10)");
        return false;
    }
    SaveRecord(fields, static_cast<int>(runTime));
    // Threads end only after the record is saved.
    Stop();
    return true;
}

// Copies the dialog fields into `m_record`, then merges the record into the bar's preset list and
// saves the list.
void CPreSetDlgCore::SaveRecord(const Fields& fields, int runTime) {
    m_record.runTime = runTime;
    m_record.timeMode = fields.activeHours ? 1 : 0;
    m_record.fromHour = fields.fromHour;
    m_record.toHour = fields.toHour;
    m_record.sound = fields.sound ? 1 : 0;

    std::vector<CPreSet>& presets = m_bar.Presets();
    // Matched by camera name ignoring case, as `OnInitDialog` found it.
    auto it = std::find_if(presets.begin(), presets.end(),
                           [this](const CPreSet& p) { return SlotNamesEqualNoCase(p.name, m_cameraName); });
    if (it == presets.end()) {
        // A camera with no entry gets the whole record, including the name set in `OnInitDialog`.
        presets.push_back(m_record);
    } else {
        CPreSet& r = *it;
        r.runTime = m_record.runTime;
        r.timeMode = m_record.timeMode;
        r.fromHour = m_record.fromHour;
        r.toHour = m_record.toHour;
        r.sound = m_record.sound;
        for (int z = 0; z < CPreSet::kAreas; ++z) {
            // With no rows left, every zone is stored undefined.
            r.defined[z] = m_rows.empty() ? 0 : m_record.defined[z];
            r.left[z] = m_record.left[z];
            r.top[z] = m_record.top[z];
            r.right[z] = m_record.right[z];
            r.bottom[z] = m_record.bottom[z];
            r.move[z] = m_record.move[z];
            r.preset[z] = m_record.preset[z];
        }
    }
    // The whole preset list is saved, not only this camera's entry.
    m_bar.SavePresets();
}

// Cancel only stops the threads. Record edits are dropped, but commands already sent to the camera
// stay in effect.
void CPreSetDlgCore::OnCancel() { Stop(); }
