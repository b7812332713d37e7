/*
 * Keeps the working list of analog and USB cameras and three vectors that run in step with it: the
 * cameras, their record counters and their row status, all indexed by row. Every insert and erase
 * touches all three and tells the view. Commands re-find their row by camera number after any
 * dialog or box. Connect takes a g_CamSlot slot, claims a g_ViewSlot screen and keeps a
 * background-started CCaptureVideo reader per slot, and Disconnect undoes those steps in reverse.
 * The automatic connection runs at most once per OnInitDialog, after the network flag is set, one
 * planned camera per scheduled Step.
 */
#include "video/bars/AnaCamCtlBarCore.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "app/StartupState.h"
#include "cameras/AnalogCamera.h"
#include "cameras/AnalogDlgData.h"
#include "cameras/BarLists.h"
#include "cameras/DelCamera.h"
#include "cameras/DeviceCameraName.h"
#include "cameras/NCamera.h"
#include "cameras/NewCameraNo.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/bars/AnaCamCtlBarView.h"
#include "video/bars/AutoConnectPlan.h"
#include "video/bars/BarRules.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/ScreenState.h"

#include <algorithm>

Global<CAnaCamCtlBarCore> theAnaCamCtlBarCore("theAnaCamCtlBarCore");

namespace {

void Log(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// Strips trailing slashes but keeps a lone "/", so "/home//" becomes "/home" and "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// The plan stores camera numbers rather than rows, so steps still find their camera if rows move
// between steps. next indexes the step to run, and lastScreen is the last screen handed out.
struct CAnaCamCtlBarCore::AutoConnectWait {
    std::vector<std::pair<int, int>> plan;  // camera number, screen
    std::size_t next = 0;
    int lastScreen = 0;
};

// ---- life ----------------------------------------------------------------------------------

CAnaCamCtlBarCore::CAnaCamCtlBarCore() = default;

// The view is cleared before the readers stop, so a reader's timer callback that checks m_view no
// longer reaches the window.
CAnaCamCtlBarCore::~CAnaCamCtlBarCore() {
    m_autoConnect.reset();
    m_view = nullptr;
    StopAll();
    for (auto& reader : m_readers) reader.reset();
    // BarLists held a pointer to m_cameras, which is about to be destroyed.
    BarLists::InstallAnalog(nullptr);
}

void CAnaCamCtlBarCore::Attach(IAnaCamCtlBarView* view) {
    // Dropping m_autoConnect makes Busy false, and Step then does nothing.
    if (!view) {
        m_autoConnect.reset();
        m_autoConnecting = false;
    }
    m_view = view;
}

void CAnaCamCtlBarCore::OnInitDialog() {
    theAnalogCamera->SerializeFile(false);
    m_cameras.clear();
    theAnalogCamera->GetData(m_cameras);
    m_counters.clear();
    // Each camera gets a fresh zeroed counter. The status of every row is set to idle, and the
    // done flag is reset so the next timer can run the automatic connection again.
    for (std::size_t i = 0; i < m_cameras.size(); ++i) m_counters.push_back(std::make_shared<std::atomic<int>>(0));
    m_rowStatus.assign(m_cameras.size(), kRowIdle);
    m_autoConnectDone = 0;
    // Other bars read this list through the pointer, so they see its later inserts and erases.
    BarLists::InstallAnalog(&m_cameras);
    if (!m_view) return;
    m_view->RowsReset();
    if (!m_cameras.empty()) m_view->SelectRow(0);
}

void CAnaCamCtlBarCore::StopAll() {
    for (auto& reader : m_readers)
        if (reader) reader->Stop();
}

// ---- rows ----------------------------------------------------------------------------------

std::string CAnaCamCtlBarCore::CellText(int row, int column) const {
    // An out-of-range row or an unknown column gives an empty cell.
    if (row < 0 || row >= RowCount()) return {};
    const CCamera& c = m_cameras[static_cast<std::size_t>(row)];
    switch (column) {
        case 0: return BarRules::StatusText(m_rowStatus[static_cast<std::size_t>(row)]);
        case 1: return c.name;
        case 2: return c.device;
        case 3: return StrFormat("%d", c.input);
        case 4: return BarRules::ScreenText(c.screen);
        case 5: return StrFormat("%d", c.recordMode);
        case 6: return StrFormat("%d", c.recordRate);
        case 7: return StrFormat("%d", c.preSeconds);
        case 8: return StrFormat("%d", c.postSeconds);
        case 9: return StrFormat("%d", c.sensitivity);
        case 10: return RowMarked(row) ? "x" : "";
        default: return {};
    }
}

int CAnaCamCtlBarCore::RowImage(int row) const {
    return row >= 0 && row < RowCount() ? m_rowStatus[static_cast<std::size_t>(row)] : kRowIdle;
}

// The status word is the record's second reserved field; bit 4 alone is the normal state.
bool CAnaCamCtlBarCore::RowMarked(int row) const {
    // For example, 0x10 and 0 are not marked, while 0x11 or 0x30 are.
    return row >= 0 && row < RowCount() && (m_cameras[static_cast<std::size_t>(row)].reserved2 & ~0x10) != 0;
}

std::shared_ptr<std::atomic<int>> CAnaCamCtlBarCore::RecordCounter(int row) const {
    return row >= 0 && row < RowCount() ? m_counters[static_cast<std::size_t>(row)] : nullptr;
}

const CCaptureVideo* CAnaCamCtlBarCore::Reader(int slot) const {
    return slot >= 0 && slot < kSlots ? m_readers[static_cast<std::size_t>(slot)].get() : nullptr;
}

void CAnaCamCtlBarCore::SetRowStatus(int row, int status) {
    if (row < 0 || row >= RowCount()) return;
    m_rowStatus[static_cast<std::size_t>(row)] = status;
    if (m_view) m_view->RowChanged(row);
}

// Returns the first row with that number, or -1 when none has it.
int CAnaCamCtlBarCore::RowOfNumber(int number) const {
    for (int i = 0; i < RowCount(); ++i)
        if (m_cameras[static_cast<std::size_t>(i)].number == number) return i;
    return -1;
}

bool CAnaCamCtlBarCore::HasRow(const std::string& device, int input) const {
    for (const CCamera& c : m_cameras)
        if (c.device == device && c.input == input) return true;
    return false;
}

void CAnaCamCtlBarCore::ShowError(const char* utf8) const {
    if (m_view) m_view->ShowMessage(Mb(utf8), NoticeIcon::Error);
}

// Requires m_view; every caller checks it first.
int CAnaCamCtlBarCore::SelectedRowOrSay(const char* utf8) const {
    const int row = m_view->SelectedRow();
    if (row >= 0 && row < RowCount()) return row;
    ShowError(utf8);
    return -1;
}

void CAnaCamCtlBarCore::Save() { theAnalogCamera->SetData(m_cameras); }

int CAnaCamCtlBarCore::FindSlot(std::string_view name) {
    // Slots are scanned upward, so the lowest matching slot wins. Only connected slots count.
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        const CAMSLOT& s = (*g_CamSlot)[i];
        if (s.State() == kSlotConnected && s.NameIs(name)) return i;
    }
    return -1;
}

// ---- detection -----------------------------------------------------------------------------

void CAnaCamCtlBarCore::OnDetect() {
    // Refused while an automatic connection is running.
    if (!m_view || Busy()) return;
    const std::vector<CaptureDevice> table = CaptureDevices::Table();
    if (table.empty()) Log("CCaptureVideo: No video capture device was detected.");
    int added = 0;
    // Capture cards: each analog input, numbered from 1.
    for (const CaptureDevice& d : table) {
        if (!d.IsCard()) continue;
        for (int input = 1; input <= static_cast<int>(d.analogInputs.size()); ++input) {
            if (HasRow(d.name, input)) continue;
            // Stops at the first refusal without the summary message, since AddCamera has already
            // shown its own box.
            if (AddCamera(d.name, input, RowCount()) != 0) return;
            ++added;
        }
    }
    // Other devices, such as USB cameras: numbered by their order among the devices of
    // the same name.
    std::vector<std::pair<std::string, int>> seen;
    for (const CaptureDevice& d : table) {
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == d.name; });
        if (it == seen.end()) it = seen.insert(seen.end(), {d.name, 0});
        // The ordinal counts every device of that name, cards included, before the card check. For
        // example, two devices both named "USB Cam" get inputs 1 and 2.
        const int ordinal = ++it->second;
        if (d.IsCard() || HasRow(d.name, ordinal)) continue;
        if (AddCamera(d.name, ordinal, RowCount()) != 0) return;
        ++added;
    }
    if (added > 0)
        m_view->ShowMessage(Mb("新しいキャプチャデバイスを検出しました。"), NoticeIcon::Information);
    else
        ShowError("新しいキャプチャデバイスは検出されませんでした。");
}

int CAnaCamCtlBarCore::AddCamera(const std::string& deviceName, int input, int row) {
    const std::string name =
        DeviceCameraName(deviceName, input, [](std::string_view n) { return CShare::IsCameraNameUsed(n) == 1; });
    const std::string& root = g_Settings.HOMED;
    if (root.empty()) {  // there is no folder to make the camera's one in
        if (m_view) m_view->ShowMessage("Invalid HomeDirectory Path?", NoticeIcon::Error);
        return 1;
    }
    // For example, a root of "/data/" and a name "cam1" give "/data/temp/cam1".
    const std::string path = WithoutTrailingSlash(root) + "/temp/" + name;
    CreateDirectoryPath(path);
    switch (CheckRecordingDir(g_Settings.HOMED, g_Settings.HOMED2, g_Settings.HOMED3, path, name)) {
        case kRecDirOk: break;
        case kRecDirTooLong: {
            std::string text = Mb(
                "ルートのホームディレクトリパスが長すげるためカレントホームディレクトリが作成できませんでした。"
                "（ルートディレクトリパス\\デバイス名\\ファイル名（%s_200x0102_03.mjp）を255文字以内で設定してください）");
            // The "%s" in the converted text is replaced with the camera's name.
            text.replace(text.find("%s"), 2, name);
            if (m_view) m_view->ShowMessage(text, NoticeIcon::Error);
            return 1;
        }
        default:
            if (m_view) m_view->ShowMessage("Invalid HomeDirectory Path?", NoticeIcon::Error);
            return 1;
    }

    CCamera c;
    c.name = name;
    c.device = deviceName;
    // The new number is chosen against both the network and the analog numbers.
    c.number = GetNewCameraNo(BarLists::NetworkNumbers(), BarLists::AnalogNumbers());
    c.input = input;
    c.recordMode = g_Settings.ARECMODE;
    c.displayRate = g_Settings.AFRAMERATE;
    c.recordRate = g_Settings.MFS;
    c.preSeconds = g_Settings.MBEFORESEC;
    c.postSeconds = g_Settings.MAFTERSEC;
    c.sensitivity = g_Settings.SENS;
    c.reserved1 = 1;     // notify word
    c.reserved2 = 0x10;  // status word
    c.homeDir = path;
    // A row past the end appends and a negative row inserts at the front. For example, with 3
    // rows, a row of 7 gives 3.
    const int at = std::clamp(row, 0, RowCount());
    m_cameras.insert(m_cameras.begin() + at, c);
    m_counters.insert(m_counters.begin() + at, std::make_shared<std::atomic<int>>(0));
    m_rowStatus.insert(m_rowStatus.begin() + at, kRowIdle);
    if (m_view) m_view->RowInserted(at);
    // Each added camera is saved at once, so a later refusal in OnDetect keeps those already
    // added.
    Save();
    Log(StrFormat("CCameraCtlBar: ANodeAdd [%s / %d]", name.c_str(), input));
    return 0;
}

// ---- edit and delete -----------------------------------------------------------------------

void CAnaCamCtlBarCore::OnEdit() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("編集するカメラを選択してください。");
    if (row < 0) return;
    // The camera number is kept rather than the row, because the row is re-found after the dialog.
    const int number = m_cameras[static_cast<std::size_t>(row)].number;
    AnalogDlgData data = AnalogDlgData::FromCamera(m_cameras[static_cast<std::size_t>(row)]);
    if (!m_view->RunAnalogDlg(data)) return;
    const int at = RowOfNumber(number);  // the list may have changed while the dialog ran
    if (at < 0) return;
    CCamera& camera = m_cameras[static_cast<std::size_t>(at)];

    const std::string oldName = camera.name;
    if (data.name != oldName) {
        // A change of letter case alone is no name in use: the camera keeps its own.
        if (!TextCodec::EqualsNoCase(data.name, oldName) && CShare::IsCameraNameUsed(data.name)) {
            ShowError("設定された名称はすでに存在します。");
            return;
        }
        // The slot is renamed under the old name before ApplyTo changes the record, so FindSlot on
        // the new name still finds a connected camera.
        CCameraCtlBarCore::RenameSlot(oldName, data.name);
    }
    Log(StrFormat("CCameraCtlBar: ANodeEdit [%s / %d]->[%s / %d]", oldName.c_str(), camera.input, data.name.c_str(),
                  camera.input));
    data.ApplyTo(camera);
    int& status = m_rowStatus[static_cast<std::size_t>(at)];
    // An idle row stays idle. Any other row is recomputed from the possibly changed record mode.
    if (status != kRowIdle) status = camera.recordMode != 0 ? kRowRecording : kRowConnected;
    m_view->RowChanged(at);
    Save();
}

void CAnaCamCtlBarCore::OnDblclkList() {
    if (m_view && m_view->SelectedRow() >= 0) OnEdit();
}

void CAnaCamCtlBarCore::OnDelete() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("削除するカメラを選択してください。");
    if (row < 0) return;
    const int number = m_cameras[static_cast<std::size_t>(row)].number;
    if (!m_view->AskOkCancel(Mb("選択されているカメラを削除します。よろしいですか？"))) return;
    const int at = RowOfNumber(number);
    // Busy is checked again because the box may let the timer start the automatic connection.
    if (at < 0 || Busy()) return;
    // A copy, because the record is erased below but still used for the log and the deleted-camera
    // entry.
    const CCamera camera = m_cameras[static_cast<std::size_t>(at)];
    const int slot = FindSlot(camera.name);
    // The camera is disconnected while its row still exists, so Disconnect's status update hits
    // the right row.
    if (slot >= 0) Disconnect(at, slot);

    m_cameras.erase(m_cameras.begin() + at);
    m_counters.erase(m_counters.begin() + at);
    m_rowStatus.erase(m_rowStatus.begin() + at);
    m_view->RowRemoved(at);
    Log(StrFormat("CCameraCtlBar: ANodeDel [%s / %d]", camera.name.c_str(), camera.input));
    CDelCamera deleted;
    deleted.kind = 1;
    deleted.number = camera.number;
    deleted.name = camera.name;
    if (theCameraCtlBarCore.Exists()) theCameraCtlBarCore->AddDeletedCamera(deleted);
    Save();
}

// ---- connect and disconnect ----------------------------------------------------------------

void CAnaCamCtlBarCore::OnConnect() {
    if (!m_view || Busy()) return;
    Connect();
}

// Shared by the Connect command and each automatic step; an automatic step selects its row first.
void CAnaCamCtlBarCore::Connect() {
    const int row = SelectedRowOrSay("カメラを選択してください。");
    if (row < 0) return;
    // A copy is taken because the list may change while the reader starts.
    const CCamera camera = m_cameras[static_cast<std::size_t>(row)];
    if (FindSlot(camera.name) >= 0) {
        ShowError("選択されたカメラは接続中、または、すでに接続されています。");
        return;
    }

    const int screen = BarRules::ConnectScreen(m_autoConnecting, m_autoConnectScreen, camera.screen);
    // A negative screen ends the connect silently; only kNoScreen gets a message.
    if (screen < 0) return;
    // Every analog camera shows in a screen of its own; with none free there is no room.
    if (screen == kNoScreen) {
        ShowError("カメラ選択数が最大です。");
        return;
    }

    SlotFill fill;
    fill.analog = 1;
    fill.name = camera.name;
    fill.screen = screen;
    CamSlotConfig& cfg = fill.config;
    cfg.device = camera.device;
    cfg.input = camera.input;
    cfg.displayRate = camera.displayRate;
    cfg.recordMode = camera.recordMode;
    cfg.recordRate = camera.recordRate;
    cfg.preSeconds = camera.preSeconds;
    cfg.postSeconds = camera.postSeconds;
    cfg.sensitivity = camera.sensitivity;
    cfg.eventFlag = camera.eventAction;
    cfg.homeDir = camera.homeDir;
    cfg.mirrorDir = camera.mirrorDir;
    cfg.schedule = camera.schedule;
    // The same counter object goes to the slot and the reader, so all three see one count.
    cfg.recordCounter = m_counters[static_cast<std::size_t>(row)];
    const int slot = g_CamSlot->TakeAnalog(fill);
    if (slot < 0) {
        ShowError("カメラ選択数が最大です。");
        return;
    }
    CAMSLOT& s = (*g_CamSlot)[slot];
    // Clears an earlier failure on this slot, so the tile no longer shows the error.
    s.connectError.store(0);

    ScreenState& state = g_ViewSlot[static_cast<std::size_t>(screen)];
    // The screen is claimed before the reader starts, so the tile shows its caption while the
    // device opens.
    state.Clear();
    state.liveState.store(0);
    state.slotIndex.store(slot);
    state.freeMark.store(ScreenState::kInUse);
    state.RequestRepaint();  // the caption and "接続中..."
    SetRowStatus(row, camera.recordMode != 0 ? kRowRecording : kRowConnected);

    auto reader = std::make_unique<CCaptureVideo>();
    // The timer callback checks m_view on every call, because the view may be detached while the
    // reader runs.
    reader->Init(screen, [this, slot](int ms) {
        if (m_view) m_view->SetReaderTimer(slot, ms);
    });
    CCaptureVideo::StartArgs args;
    args.deviceName = s.config.device;
    args.input = camera.input;
    args.slot = slot;
    args.displayRate = camera.displayRate;
    args.frameSize = camera.resolution;
    CAnalogRecorder::Setup& rec = args.recording;
    rec.recordMode = camera.recordMode;
    rec.recordRate = camera.recordRate;
    rec.preSeconds = camera.preSeconds;
    rec.postSeconds = camera.postSeconds;
    rec.sensitivity = camera.sensitivity;
    rec.homeDir = s.config.homeDir;
    rec.mirrorDir = s.config.mirrorDir;
    rec.recordCounter = cfg.recordCounter;
    // The device opens on a start thread: the window goes on meanwhile, the tile shows
    // "接続中..." until the first picture.
    reader->StartInBackground(args, [this, slot](const CCaptureVideo::StartOutcome& outcome) { OnReaderStarted(slot, outcome); });
    m_readers[static_cast<std::size_t>(slot)] = std::move(reader);
    // From here FindSlot finds this camera, so a second connect is refused.
    g_CamSlot->MarkConnected(slot);
}

void CAnaCamCtlBarCore::OnReaderStarted(int slot, const CCaptureVideo::StartOutcome& outcome) {
    // A card failure switches to the camera view when another view is current.
    if (outcome.cardFailed && g_Settings.g_nCurrentView.load() != 0 && m_view) m_view->ShowCameraView();
    if (outcome.running) return;
    CAMSLOT& s = (*g_CamSlot)[slot];
    // The error flag makes the tile draw its connection error on the next repaint.
    s.connectError.store(1);
    const int screen = s.screen.load();
    if (screen >= 0 && screen < kLiveScreenCount) g_ViewSlot[static_cast<std::size_t>(screen)].RequestRepaint();  // "接続エラー..."
}

void CAnaCamCtlBarCore::OnDisconnect() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("カメラを選択してください。");
    if (row < 0) return;
    const int slot = FindSlot(m_cameras[static_cast<std::size_t>(row)].name);
    if (slot < 0) {
        ShowError("選択されたカメラは接続されていません。");
        return;
    }
    Disconnect(row, slot);
}

void CAnaCamCtlBarCore::Disconnect(int row, int slot) {
    CAMSLOT& s = (*g_CamSlot)[slot];
    // Only an analog slot is this bar's to free; a network camera's has its thread.
    if (s.analog.load() != 1) return;
    std::unique_ptr<CCaptureVideo>& reader = m_readers[static_cast<std::size_t>(slot)];
    // The reader is stopped before it is destroyed, and before its slot and screen are released.
    if (reader) reader->Stop();
    reader.reset();
    // The screen goes before the slot, so that nothing finds a free slot on a used screen.
    const int screen = s.screen.load();
    if (screen >= 0 && screen < kLiveScreenCount) {
        ScreenState& state = g_ViewSlot[static_cast<std::size_t>(screen)];
        state.liveState.store(0);
        state.Clear();
        // The screen is cleared before it is marked free.
        state.slotIndex.store(0);
        state.freeMark.store(ScreenState::kFree);
        state.RequestRepaint();
    }
    g_CamSlot->FreeAnalog(slot);
    SetRowStatus(row, kRowIdle);
}

void CAnaCamCtlBarCore::OnReaderTimer(int slot) {
    // Timer ticks for slots out of range or without a reader are ignored.
    if (slot >= 0 && slot < kSlots && m_readers[static_cast<std::size_t>(slot)])
        m_readers[static_cast<std::size_t>(slot)]->OnTimer();
}

void CAnaCamCtlBarCore::OnClickList() {
    if (!m_view) return;
    const int row = m_view->SelectedRow();
    if (row < 0 || row >= RowCount()) return;
    // A camera not showing on any screen gives a negative value, and nothing is clicked.
    const int screen = BarRules::ScreenShowing(m_cameras[static_cast<std::size_t>(row)].name);
    if (screen >= 0) m_view->ClickScreen(screen);
}

// ---- the one-second timer and the automatic connection -------------------------------------

void CAnaCamCtlBarCore::OnTimer() {
    // Waits until the startup dialog is gone and the main window exists.
    if (g_bInitDlgShowing || !m_view || !m_view->HasMainWindow()) return;
    if (m_autoConnectDone != 0 || g_Settings.g_bNetAutoConnectDone.load() != 1) return;
    // The flag is set before the setting is read, so with the automatic connection turned off the
    // one chance is still used up.
    m_autoConnectDone = 1;
    if (g_Settings.AUTOCONNECT == 1) StartAutoConnect();
}

void CAnaCamCtlBarCore::StartAutoConnect() {
    m_view->ShowWaitDialog(Mb("アナログカメラ自動接続中です。しばらくお待ちください。"));
    std::vector<int> analogScreens, networkScreens;
    // Screen values are collected in m_cameras order, so each planned camera index is a row.
    for (const CCamera& c : m_cameras) analogScreens.push_back(c.screen);
    for (const CNCamera& c : BarLists::NetworkCameras()) networkScreens.push_back(c.screen);
    m_autoConnect = std::make_unique<AutoConnectWait>();
    m_autoConnect->lastScreen = m_autoConnectScreen;
    for (const AutoConnectStep& step : PlanAutoConnect(analogScreens, networkScreens, BarRules::ScreensInUse()))
        m_autoConnect->plan.emplace_back(m_cameras[static_cast<std::size_t>(step.camera)].number, step.screen);
    m_autoConnecting = true;
    // The bar's commands stay disabled until EndAutoConnect.
    m_view->SetCommandsEnabled(false);
    StepAutoConnect();
}

void CAnaCamCtlBarCore::StepAutoConnect() {
    AutoConnectWait& w = *m_autoConnect;
    if (w.next >= w.plan.size()) {
        EndAutoConnect();
        return;
    }
    // next is advanced before Connect, so a step that shows a box is not repeated.
    const auto [number, screen] = w.plan[w.next++];
    const int row = RowOfNumber(number);
    // A camera deleted since planning is skipped, but the pause is still scheduled.
    if (row >= 0) {
        m_view->SelectRow(row);
        // ConnectScreen reads this while m_autoConnecting is set, so the planned screen is used.
        m_autoConnectScreen = screen;
        w.lastScreen = screen;
        Connect();
    }
    // A box that Connect showed may have let the window go.
    if (m_view && m_autoConnect) m_view->ScheduleStep(kAutoConnectPauseMs);
}

void CAnaCamCtlBarCore::EndAutoConnect() {
    // lastScreen is read before the state that holds it is released.
    const int lastScreen = m_autoConnect->lastScreen;
    // True whenever the plan had any step, whether or not each connect succeeded.
    const bool connectedAny = !m_autoConnect->plan.empty();
    m_autoConnect.reset();
    m_autoConnecting = false;
    // A pass that gave no camera a screen leaves the network pass's selection.
    if (connectedAny) m_view->SetSelectedLiveScreen(lastScreen);
    m_view->CloseWaitDialog();
    m_view->SetCommandsEnabled(true);
}

void CAnaCamCtlBarCore::Step() {
    // Does nothing when the view or the automatic connection went away before the scheduled step.
    if (m_autoConnect && m_view) StepAutoConnect();
}
