/*
 * Runs the network camera bar's logic on three per-row vectors, m_cameras, m_counters and
 * m_rowStatus, which each add and delete change together before the view is told. Each save of the
 * camera or model list republishes a whole Snapshot under g_snapshotMutex, so other threads read
 * only finished copies. Long operations are waits: BeginWait keeps one Wait in m_wait and disables
 * the commands, the view calls Step after each ScheduleStep delay, Step dispatches on the wait's
 * kind, and EndWait drops it. The timer's first tick starts the one-time automatic connection,
 * which feeds Connect one planned camera and screen per step.
 */
#include "video/bars/CameraCtlBarCore.h"

#include "app/Config.h"
#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "app/StartupState.h"
#include "app/UserNotices.h"
#include "cameras/BarLists.h"
#include "cameras/Camera.h"
#include "cameras/CameraDlgData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "cameras/NewCameraNo.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/bars/BarRules.h"
#include "video/bars/CameraCtlBarView.h"
#include "video/network/CamSlotTable.h"
#include "video/network/CameraStreamSink.h"
#include "video/network/ScreenCaption.h"
#include "video/screens/ScreenState.h"

#include <array>
#include <mutex>

Global<CCameraCtlBarCore> theCameraCtlBarCore("theCameraCtlBarCore");

namespace {

// The snapshot pointer is swapped whole under this mutex; a reader's shared_ptr keeps the copy it
// took alive after a newer one is published.
std::mutex g_snapshotMutex;
std::shared_ptr<const CCameraCtlBarCore::Snapshot> g_snapshot;

// OnTimer writes the clock text and the static ClockStripText reads it, both under g_clockMutex.
std::mutex g_clockMutex;
std::string g_clockText;

void Log(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// The lowest live slot whose name equals name (as slots hold it) ignoring case; -1.
int LiveSlotNamedNoCase(std::string_view name) {
    const std::string cut = SlotName(name);
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        const CAMSLOT& s = (*g_CamSlot)[i];
        // Unlike FindSlot, which matches the exact name, this ignores letter case, so a row still
        // finds its slot after a case-only rename.
        if (s.State() != kSlotFree && TextCodec::EqualsNoCase(s.Name(), cut)) return i;
    }
    return -1;
}

const std::string& ControlPath(const CCgi& model, int command, int step) {
    // Only a step of 100 picks the large pan and tilt paths; any other step picks the small ones,
    // and zoom and home ignore the step.
    const bool large = step == 100;
    switch (command) {
        case CCameraCtlBarCore::kUp: return large ? model.upPath : model.upSmallPath;
        case CCameraCtlBarCore::kDown: return large ? model.downPath : model.downSmallPath;
        case CCameraCtlBarCore::kLeft: return large ? model.leftPath : model.leftSmallPath;
        case CCameraCtlBarCore::kRight: return large ? model.rightPath : model.rightSmallPath;
        case CCameraCtlBarCore::kZoomIn: return model.zoomInPath;
        case CCameraCtlBarCore::kZoomOut: return model.zoomOutPath;
        // kHome and any unknown command both send the home path.
        default: return model.homePath;
    }
}

// Flags come in exclusive pairs (0x100/0x400, 0x200/0x800, 0x1000/0x2000): setting one clears its
// partner. For example, notify 0x401 with flag 0x100 gives 0x101. Any other flag is ORed in.
int NewNotify(int notify, int flag) {
    switch (flag) {
        case 0x100: return (notify & ~0x400) | 0x100;
        case 0x400: return (notify & ~0x100) | 0x400;
        case 0x200: return (notify & ~0x800) | 0x200;
        case 0x800: return (notify & ~0x200) | 0x800;
        case 0x1000: return (notify & ~0x2000) | 0x1000;
        case 0x2000: return (notify & ~0x1000) | 0x2000;
        // A flag of 0 clears every bit.
        case 0: return 0;
        default: return notify | flag;
    }
}

}  // namespace

// ---- waits ---------------------------------------------------------------------------------

struct CCameraCtlBarCore::Wait {
    enum class Kind { Disconnect, AutoConnect };
    // The kind tells Step which derived type the wait was created as.
    explicit Wait(Kind k) : kind(k) {}
    virtual ~Wait() = default;
    Kind kind;
};

struct CCameraCtlBarCore::DisconnectWait : Wait {
    DisconnectWait() : Wait(Kind::Disconnect) {}
    // Camera number rather than row, since rows can shift while the wait runs; generation is
    // filled by RequestStop and checked by FinishStop.
    int number = 0;
    int slot = -1;
    std::uint64_t generation = 0;
    int screen = kNoScreen;
    // Counted against kDisconnectRounds, so at most 200 rounds of 100 ms, about 20 seconds, before
    // the disconnect is reported as failed.
    int rounds = 0;
    std::function<void()> then;
};

struct CCameraCtlBarCore::AutoConnectWait : Wait {
    AutoConnectWait() : Wait(Kind::AutoConnect) {}
    // Camera numbers rather than indexes, so a camera deleted between steps is skipped instead of
    // shifting the plan.
    std::vector<std::pair<int, int>> plan;  // camera number, screen
    std::size_t next = 0;
    // The screen of the last planned step, which EndAutoConnect makes the selected live screen.
    int lastScreen = 0;
};

// ---- life ----------------------------------------------------------------------------------

CCameraCtlBarCore::CCameraCtlBarCore() : m_sinkFactory([] { return std::make_unique<CameraStreamSink>(); }) {}

// The wait is dropped and BarLists is unhooked before m_cameras, which BarLists points into, is
// destroyed.
CCameraCtlBarCore::~CCameraCtlBarCore() {
    m_wait.reset();
    BarLists::InstallNetwork(nullptr);
}

void CCameraCtlBarCore::Attach(ICameraCtlBarView* view) {
    // With m_wait gone, a Step still scheduled by the old window returns at once.
    if (!view) m_wait.reset();  // the window goes: nothing more is shown for a wait
    m_view = view;
}

void CCameraCtlBarCore::OnInitDialog() {
    theNetworkCamera->SerializeFile(false);
    theNetworkCamera->GetData(m_cameras);
    theCgiList->SerializeFile(false);
    theCgiList->GetData(m_models);
    theCameraPreSet->SerializeFile(false);
    m_presets.clear();
    theCameraPreSet->GetData(m_presets);
    theDeleteCamera->SerializeFile(false);
    m_deleted.clear();
    theDeleteCamera->GetData(m_deleted);

    m_counters.clear();
    // One record counter per camera, in row order; Connect hands the row's counter to the slot,
    // and Publish shares the same pointers with other threads.
    for (std::size_t i = 0; i < m_cameras.size(); ++i) m_counters.push_back(std::make_shared<std::atomic<int>>(0));
    m_rowStatus.assign(m_cameras.size(), kRowIdle);
    // A reload lets the next tick count as the first one again.
    m_firstTickDone = 0;
    // BarLists reads m_cameras in place until the destructor installs nullptr.
    BarLists::InstallNetwork(&m_cameras);
    Publish();

    if (!m_view) return;
    m_view->RowsReset();
    if (!m_cameras.empty()) m_view->SelectRow(0);
}

// ---- rows ----------------------------------------------------------------------------------

std::string CCameraCtlBarCore::CellText(int row, int column) const {
    // A row outside the list gives empty text in every column.
    if (row < 0 || row >= RowCount()) return {};
    const CNCamera& c = m_cameras[static_cast<std::size_t>(row)];
    switch (column) {
        case 0: return BarRules::StatusText(m_rowStatus[static_cast<std::size_t>(row)]);
        case 1: return c.name;
        case 2: return c.address;
        case 3: return StrFormat("%d", c.port);
        case 4: return BarRules::ScreenText(c.screen);
        case 5: return StrFormat("%d", c.displayRate);
        case 6: return c.user;
        // The password itself is never shown.
        case 7: return "*******";
        case 8: return RowMarked(row) ? "x" : "";
        default: return {};
    }
}

int CCameraCtlBarCore::RowImage(int row) const {
    return row >= 0 && row < RowCount() ? m_rowStatus[static_cast<std::size_t>(row)] : kRowIdle;
}

bool CCameraCtlBarCore::RowMarked(int row) const {
    // Bit 0x10 is ignored: OnAdd's status 0x10 leaves the row unmarked, while 0x11 marks it.
    return row >= 0 && row < RowCount() && (m_cameras[static_cast<std::size_t>(row)].status & ~0x10) != 0;
}

void CCameraCtlBarCore::SetRowStatus(int row, int status) {
    if (row < 0 || row >= RowCount()) return;
    m_rowStatus[static_cast<std::size_t>(row)] = status;
    if (m_view) m_view->RowChanged(row);
}

int CCameraCtlBarCore::RowOfNumber(int number) const {
    for (int i = 0; i < RowCount(); ++i)
        if (m_cameras[static_cast<std::size_t>(i)].number == number) return i;
    return -1;
}

CNCamera* CCameraCtlBarCore::CameraByNumber(int number) {
    const int row = RowOfNumber(number);
    return row < 0 ? nullptr : &m_cameras[static_cast<std::size_t>(row)];
}

const CCgi* CCameraCtlBarCore::ModelOf(const CNCamera& camera) const {
    if (camera.model < 0 || camera.model >= static_cast<int>(m_models.size())) return nullptr;
    return &m_models[static_cast<std::size_t>(camera.model)];
}

int CCameraCtlBarCore::SelectedRowOrSay(const char* message) const {
    const int row = m_view->SelectedRow();
    if (row >= 0 && row < RowCount()) return row;
    ShowError(Mb(message));
    return -1;
}

void CCameraCtlBarCore::ShowError(const std::string& text) const {
    if (m_view) m_view->ShowMessage(text, NoticeIcon::Error);
}

// ---- saving and copies ---------------------------------------------------------------------

void CCameraCtlBarCore::SaveCameras() {
    // The whole list is written here, poll marks included, so there is nothing left for
    // SavePollMarks to save.
    m_pollMarksUnsaved = false;
    theNetworkCamera->SetData(m_cameras);
    Publish();
}

void CCameraCtlBarCore::SaveModels() {
    theCgiList->SetData(m_models);
    Publish();
}

void CCameraCtlBarCore::SavePresets() { theCameraPreSet->SetData(m_presets); }

void CCameraCtlBarCore::DeleteModel(int index) {
    if (index < 0 || index >= static_cast<int>(m_models.size())) return;
    // Example: models A, B, C and index 1 deleted: a camera on 0 stays, one on 1 gets -1, one on 2
    // gets 1. Cameras with model -1 stay, since -1 < index.
    m_models.erase(m_models.begin() + index);
    bool moved = false;
    for (CNCamera& camera : m_cameras) {
        if (camera.model < index) continue;
        camera.model = camera.model == index ? -1 : camera.model - 1;
        moved = true;
    }
    SaveModels();
    // The camera list is written only when some camera's model index changed.
    if (moved) SaveCameras();
}

void CCameraCtlBarCore::Publish() const {
    // The copy is built before the lock, so the lock is held only for the pointer swap.
    auto copy = std::make_shared<Snapshot>();
    copy->cameras = m_cameras;
    copy->models = m_models;
    copy->recordCounters = m_counters;
    std::lock_guard lock(g_snapshotMutex);
    g_snapshot = std::move(copy);
}

std::shared_ptr<const CCameraCtlBarCore::Snapshot> CCameraCtlBarCore::TakeSnapshot() {
    std::lock_guard lock(g_snapshotMutex);
    // An empty snapshot is made on first use, so callers never get null, even before OnInitDialog
    // has published.
    if (!g_snapshot) g_snapshot = std::make_shared<const Snapshot>();
    return g_snapshot;
}

std::string CCameraCtlBarCore::ClockStripText() {
    std::lock_guard lock(g_clockMutex);
    return g_clockText;
}

// ---- slots ---------------------------------------------------------------------------------

int CCameraCtlBarCore::FindSlot(std::string_view name) { return g_CamSlot->FindSlot(name); }

void CCameraCtlBarCore::RenameSlot(std::string_view oldName, std::string_view newName) {
    int target = -1;
    // Pass 0 looks only at slots not free, and pass 1 takes any slot with the name; the outer loop
    // stops once a target is found.
    for (int pass = 0; pass < 2 && target < 0; ++pass) {
        for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
            const CAMSLOT& s = (*g_CamSlot)[i];
            if ((pass == 1 || s.State() != kSlotFree) && s.NameIs(oldName)) {
                target = i;
                break;
            }
        }
    }
    if (target < 0) return;
    CAMSLOT& slot = (*g_CamSlot)[target];
    slot.SetName(newName);
    const int screen = slot.screen.load();
    // The repaint lets the screen's caption follow the new name.
    if (screen >= 0 && screen < kLiveScreenCount) g_ViewSlot[static_cast<std::size_t>(screen)].RequestRepaint();
}

// ---- commands ------------------------------------------------------------------------------

void CCameraCtlBarCore::OnAdd() {
    if (!m_view || Busy()) return;
    // A full list of 64 cameras refuses the add before the dialog opens.
    if (RowCount() >= kMaxCameras) {
        m_view->ShowMessage(Mb("登録できるネットワークカメラは64台までです。"), NoticeIcon::Information);
        return;
    }
    std::string temp = GetProgramDir() + "temp";
    std::string home = CConfig::GetAppDir();
    // The temp folder under the program directory is the dialog's home folder when its path is
    // under 512 characters; otherwise the application directory is used.
    if (temp.size() < 512) {
        CreateDirectoryPath(temp);
        home = temp;
    }

    CameraDlgData data;
    data.port = 80;
    data.displayRate = g_Settings.FRAMERATE;
    data.recordRate = g_Settings.RDFPS;
    data.recordMode = g_Settings.RECMODE;
    data.preSeconds = g_Settings.N_MBSEC;
    data.postSeconds = g_Settings.N_MASEC;
    data.sensitivity = g_Settings.N_MSENSPER;
    data.homeDir = home;
    if (!m_view->RunCameraDlg(data)) return;

    // A name already in use refuses the add after the dialog, and nothing changes.
    if (CShare::IsCameraNameUsed(data.name)) {
        ShowError(Mb("設定された名称はすでに存在します。"));
        return;
    }
    CNCamera camera;
    data.ApplyTo(camera);
    // The new number is chosen with both the network and the analog numbers in view.
    camera.number = GetNewCameraNo(BarLists::NetworkNumbers(), BarLists::AnalogNumbers());
    camera.status = 0x10;
    camera.notify = 1;
    camera.reserved1 = 0;
    camera.reserved2 = camera.reserved3 = 1;
    camera.reserved4 = camera.reserved5 = camera.reserved6 = 0;

    // The three row vectors grow together before RowInserted, so the view reads a complete row.
    m_cameras.push_back(camera);
    m_counters.push_back(std::make_shared<std::atomic<int>>(0));
    m_rowStatus.push_back(kRowIdle);
    m_view->RowInserted(RowCount() - 1);
    SaveCameras();
    Log(StrFormat("CCameraCtlBar: NNodeAdd [%s / %s]", camera.name.c_str(), camera.address.c_str()));
}

void CCameraCtlBarCore::OnEdit() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("編集するカメラを選択してください。");
    if (row < 0) return;
    // The number is kept across the modal dialog, and the camera is found again by it afterwards,
    // because rows may change while the dialog is open.
    const int number = m_cameras[static_cast<std::size_t>(row)].number;
    CameraDlgData data = CameraDlgData::FromCamera(m_cameras[static_cast<std::size_t>(row)]);
    if (!m_view->RunCameraDlg(data)) return;
    CNCamera* camera = CameraByNumber(number);
    if (!camera) return;

    const std::string oldName = camera->name;
    const std::string oldAddress = camera->address;
    if (data.name != oldName) {
        // A change of letter case alone skips the duplicate check, since the old name itself would
        // match.
        if (!TextCodec::EqualsNoCase(data.name, oldName) && CShare::IsCameraNameUsed(data.name)) {
            ShowError(Mb("設定された名称はすでに存在します。"));
            return;
        }
        // Also a change of letter case alone: the slot keeps the record's exact name,
        // by which it is found.
        RenameSlot(oldName, data.name);
    }
    Log(StrFormat("CCameraCtlBar: NNodeEdit [%s / %s]->[%s / %s]", oldName.c_str(), oldAddress.c_str(),
                  data.name.c_str(), data.address.c_str()));
    data.ApplyTo(*camera);
    // Bit 2 of notify is set on each saved edit.
    camera->notify |= 2;

    const int at = RowOfNumber(number);
    int& status = m_rowStatus[static_cast<std::size_t>(at)];
    // A connected row follows the new record mode; an idle row stays idle.
    if (status != kRowIdle) status = camera->recordMode != 0 ? kRowRecording : kRowConnected;
    m_view->RowChanged(at);
    SaveCameras();
}

void CCameraCtlBarCore::OnDblclkList() {
    // While MANAGE is 1, a double click never opens the editor.
    if (!m_view || m_view->SelectedRow() < 0 || g_Settings.MANAGE == 1) return;
    OnEdit();
}

void CCameraCtlBarCore::OnDelete() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("削除するカメラを選択してください。");
    if (row < 0) return;
    const int number = m_cameras[static_cast<std::size_t>(row)].number;
    if (!m_view->AskOkCancel(Mb("選択されているカメラを削除します。よろしいですか？"))) return;
    // The timer may have begun the automatic connection while the question was open:
    // one wait at a time.
    const int at = RowOfNumber(number);
    if (at < 0 || Busy()) return;
    // Commands stay off until DeleteCamera turns them back on, or EndWait does when a disconnect
    // runs first.
    m_view->SetCommandsEnabled(false);
    // A connected camera is disconnected first and deleted through then, which EndDisconnect runs
    // whether or not the camera let go.
    if (FindSlot(m_cameras[static_cast<std::size_t>(at)].name) >= 0)
        StartDisconnect(at, [this, number] { DeleteCamera(number); });
    else
        DeleteCamera(number);
}

void CCameraCtlBarCore::DeleteCamera(int number) {
    const int row = RowOfNumber(number);
    if (row >= 0) {
        // A copy, since the record is still needed for the log and the deleted list after the
        // erase.
        const CNCamera camera = m_cameras[static_cast<std::size_t>(row)];
        m_cameras.erase(m_cameras.begin() + row);
        m_counters.erase(m_counters.begin() + row);
        m_rowStatus.erase(m_rowStatus.begin() + row);
        if (m_view) m_view->RowRemoved(row);
        Log(StrFormat("CCameraCtlBar: NNodeDel [%s / %s]", camera.name.c_str(), camera.address.c_str()));
        CDelCamera deleted;
        deleted.kind = 0;
        deleted.number = camera.number;
        deleted.name = camera.name;
        deleted.address = camera.address;
        m_deleted.push_back(deleted);
        theDeleteCamera->SetData(m_deleted);
        SaveCameras();
    }
    // Called from EndDisconnect's then, the wait has already ended, so the commands come back on.
    if (m_view) m_view->SetCommandsEnabled(!Busy());
}

void CCameraCtlBarCore::AddDeletedCamera(const CDelCamera& deleted) {
    m_deleted.push_back(deleted);
    theDeleteCamera->SetData(m_deleted);
}

void CCameraCtlBarCore::OnConnect() {
    if (!m_view || Busy()) return;
    Connect();
}

// Shared by the Connect command and each automatic-connection step; it works on the selected row,
// which StepAutoConnect selects first.
void CCameraCtlBarCore::Connect() {
    const int row = SelectedRowOrSay("カメラを選択してください。");
    if (row < 0) return;
    const CNCamera& camera = m_cameras[static_cast<std::size_t>(row)];
    if (FindSlot(camera.name) >= 0) {
        ShowError(Mb("選択されたカメラは接続中、または、すでに接続されています。"));
        return;
    }

    // -1 ends the connect without a message, as the automatic pass needs; kNoScreen still
    // connects, but with no screen to set up.
    const int screen = BarRules::ConnectScreen(m_autoConnecting, m_autoConnectScreen, camera.screen);
    if (screen < 0) return;

    const int slot = g_CamSlot->FindFree();
    if (slot < 0) {
        ShowError(Mb("カメラ選択数が最大です。"));
        return;
    }
    const CCgi* model = ModelOf(camera);
    if (!model) {
        ShowError(Mb("選択されたカメラの機種が登録されていません。"));
        return;
    }
    // The row's own counter goes to the slot, so the snapshot and the receive thread count the
    // same frames.
    std::optional<SlotFill> fill = NetworkSlotFill(camera, *model, screen, m_counters[static_cast<std::size_t>(row)]);
    if (!fill) {
        ShowError(Mb("選択されたカメラのIPアドレスまたはポート番号が不正です。"));
        return;
    }

    // The screen is the camera's before its thread runs, so that the thread's end
    // always finds it to let go.
    ScreenState* state = screen == kNoScreen ? nullptr : &g_ViewSlot[static_cast<std::size_t>(screen)];
    if (state) {
        state->Clear();
        state->liveState.store(0);
        state->slotIndex.store(slot);
        state->freeMark.store(ScreenState::kInUse);
    }
    // The slot the screen was given, even when a lower one has freed meanwhile.
    const int started = g_CamSlot->StartNetwork(*fill, m_sinkFactory(), m_timeouts, slot);
    if (started < 0) {
        if (state) {
            // On failure the screen is given back and repainted, so it does not stay marked in use
            // with no camera.
            state->slotIndex.store(0);
            state->freeMark.store(ScreenState::kFree);
            state->RequestRepaint();
        }
        ShowError(Mb("カメラ選択数が最大です。"));
        return;
    }
    UpdateControlButtons();
    if (state) state->RequestRepaint();  // caption and "接続中..."
    // The row shows recording when the record mode is non-zero, else connected.
    SetRowStatus(row, camera.recordMode != 0 ? kRowRecording : kRowConnected);
    m_view->ShowCameraView();
}

void CCameraCtlBarCore::OnDisconnect() {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("カメラを選択してください。");
    if (row < 0) return;
    if (FindSlot(m_cameras[static_cast<std::size_t>(row)].name) < 0) {
        ShowError(Mb("選択されたカメラは接続されていません。"));
        return;
    }
    StartDisconnect(row, nullptr);
}

void CCameraCtlBarCore::StartDisconnect(int row, std::function<void()> then) {
    const CNCamera& camera = m_cameras[static_cast<std::size_t>(row)];
    auto wait = std::make_unique<DisconnectWait>();
    wait->number = camera.number;
    wait->slot = FindSlot(camera.name);
    wait->then = std::move(then);
    // When a stop was already requested, no wait is started and then runs at once.
    const CCamSlotTable::StopResult stop = g_CamSlot->RequestStop(wait->slot, &wait->generation);
    if (stop == CCamSlotTable::StopResult::AlreadyRequested) {
        if (wait->then) wait->then();
        return;
    }
    // The screen is read now, while the slot still holds it, for EndDisconnect to reset
    // afterwards.
    wait->screen = CCamSlotTable::IsIndex(wait->slot) ? (*g_CamSlot)[wait->slot].screen.load() : kNoScreen;
    // The reference stays valid after the move, because m_wait owns the object until EndWait.
    DisconnectWait& w = *wait;
    BeginWait(std::move(wait));
    // A slot that frees at once ends the wait within this call, with no timer step.
    if (g_CamSlot->FinishStop(w.slot, w.generation)) {
        EndDisconnect(w, true);
        return;
    }
    m_view->ScheduleStep(kDisconnectRoundMs);
}

void CCameraCtlBarCore::StepDisconnect(DisconnectWait& w) {
    ++w.rounds;
    if (g_CamSlot->FinishStop(w.slot, w.generation)) {
        EndDisconnect(w, true);
    } else if (w.rounds >= kDisconnectRounds) {
        EndDisconnect(w, false);
    } else {
        m_view->ScheduleStep(kDisconnectRoundMs);
    }
}

void CCameraCtlBarCore::EndDisconnect(DisconnectWait& w, bool freed) {
    // Number, screen and then are copied out before EndWait destroys the wait that w refers to.
    const int number = w.number;
    const int screen = w.screen;
    std::function<void()> then = std::move(w.then);
    if (!freed) ShowError(Mb("カメラの切断に失敗しました。"));
    if (screen >= 0 && screen < kLiveScreenCount) {
        ScreenState& s = g_ViewSlot[static_cast<std::size_t>(screen)];
        s.liveState.store(0);
        s.RequestRepaint();
    }
    // The wait ends before then runs, so a then such as DeleteCamera sees Busy() false.
    EndWait();
    UpdateControlButtons();
    // If the camera is gone, RowOfNumber gives -1 and SetRowStatus ignores it.
    SetRowStatus(RowOfNumber(number), kRowIdle);
    if (then) then();
}

void CCameraCtlBarCore::CameraControl(int command, int step) {
    if (!m_view || Busy()) return;
    const int row = SelectedRowOrSay("カメラを選択してください。");
    if (row < 0) return;
    const CNCamera& camera = m_cameras[static_cast<std::size_t>(row)];
    const int slot = FindSlot(camera.name);
    if (slot < 0) {
        ShowError(Mb("選択されたカメラは接続されていません。"));
        return;
    }
    const CAMSLOT& s = (*g_CamSlot)[slot];
    if (s.analog.load() == 1) {
        ShowError(Mb("選択されたカメラは制御できません（アナログカメラ）。"));
        return;
    }
    const CCgi* model = ModelOf(camera);
    if (!model) {
        ShowError(Mb("選択されたカメラの機種が登録されていません。"));
        return;
    }
    CameraRequest request;
    request.address = s.config.address;
    // The record's port is used when it is 1..65535; otherwise the slot's configured port is used.
    request.port = camera.port >= 1 && camera.port <= 65535 ? static_cast<std::uint16_t>(camera.port) : s.config.port;
    request.user = camera.user;
    request.password = camera.password;
    request.path = ControlPath(*model, command, step);
    g_CamSlot->StartCameraControl(std::move(request));
}

void CCameraCtlBarCore::UpdateControlButtons() {
    if (!m_view || !m_view->HasMainWindow()) return;
    const int row = m_view->SelectedRow();
    if (row < 0 || row >= RowCount()) return;
    const int slot = LiveSlotNamedNoCase(m_cameras[static_cast<std::size_t>(row)].name);
    bool enabled = false;
    if (slot >= 0) {
        const CAMSLOT& s = (*g_CamSlot)[slot];
        // The buttons are on only for a connected camera that is not analog; no live slot, or any
        // other state, turns them off.
        enabled = s.State() == kSlotConnected && s.analog.load() == 0;
    }
    m_view->SetControlButtonsEnabled(enabled);
}

void CCameraCtlBarCore::SelectCameraOfView(std::string_view caption) {
    if (!m_view) return;
    for (int i = 0; i < RowCount(); ++i) {
        if (TextCodec::EqualsNoCase(SlotName(m_cameras[static_cast<std::size_t>(i)].name), caption)) {
            m_view->SelectRow(i);
            return;
        }
    }
}

void CCameraCtlBarCore::OnScreenClicked(int screen) {
    SelectCameraOfView(LiveScreenCaption(screen));
    UpdateControlButtons();
}

void CCameraCtlBarCore::RefreshControlButtons() {
    const bool home = m_view->ControlButtonsEnabled();
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        const bool connected = (*g_CamSlot)[i].State() == kSlotConnected;
        // Any slot whose connected state differs from the home button's enabled state triggers one
        // full update. Example: buttons off and one slot connected.
        if (connected != home) {
            UpdateControlButtons();
            return;
        }
    }
}

void CCameraCtlBarCore::OnClickList() {
    if (!m_view) return;
    RefreshControlButtons();
    const int row = m_view->SelectedRow();
    if (row < 0 || row >= RowCount()) return;
    // Clicking that camera's live screen also selects the screen in the main window.
    const int screen = BarRules::ScreenShowing(m_cameras[static_cast<std::size_t>(row)].name);
    if (screen >= 0) m_view->ClickScreen(screen);
}

// ---- the one-second timer and the automatic connection -------------------------------------

void CCameraCtlBarCore::OnTimer() {
    // No tick work is done while the start-up dialog shows or before the main window exists.
    if (g_bInitDlgShowing || !m_view || !m_view->HasMainWindow()) return;
    // The first tick waits for a running wait to end, so that neither is lost.
    if (m_firstTickDone == 0 && !Busy()) {
        m_firstTickDone = 1;
        // The global done flag makes the automatic connection run once per process, even across
        // reloads; when it is already set, m_autoConnecting stays false.
        if (g_Settings.g_bNetAutoConnectDone.load() == 0) {
            m_autoConnecting = true;
            // With automatic connection off, AfterFirstTick ends the pass and may start the SNTP
            // server.
            if (g_Settings.AUTOCONNECT == 1) StartAutoConnect();
            else AfterFirstTick();
        }
    }
    // m_view is checked again, since a message box during the first automatic step may have
    // detached the window.
    if (m_view) RefreshControlButtons();
    const LocalTime now = Clock::Current().LocalNow();
    std::string text = StrFormat(" %04d/%02d/%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                                 now.second);
    // The text is formatted outside the lock; only the assignment is guarded.
    std::lock_guard lock(g_clockMutex);
    g_clockText = std::move(text);
}

void CCameraCtlBarCore::AfterFirstTick() {
    m_autoConnecting = false;
    if (g_Settings.SNTPS != 0 && m_view) m_view->StartSntpServer();
}

void CCameraCtlBarCore::StartAutoConnect() {
    m_view->ShowWaitDialog(Mb("ネットワークカメラ自動接続中です。しばらくお待ちください。"));
    std::vector<int> cameraScreens, analogScreens;
    for (const CNCamera& c : m_cameras) cameraScreens.push_back(c.screen);
    for (const CCamera& c : BarLists::AnalogCameras()) analogScreens.push_back(c.screen);
    auto wait = std::make_unique<AutoConnectWait>();
    for (const AutoConnectStep& step : PlanAutoConnect(cameraScreens, analogScreens, BarRules::ScreensInUse()))
        wait->plan.emplace_back(m_cameras[static_cast<std::size_t>(step.camera)].number, step.screen);
    AutoConnectWait& w = *wait;
    BeginWait(std::move(wait));
    // The first step runs at once; each later step follows kAutoConnectPauseMs (1000 ms) after the
    // one before.
    StepAutoConnect(w);
}

void CCameraCtlBarCore::StepAutoConnect(AutoConnectWait& w) {
    if (w.next >= w.plan.size()) {
        EndAutoConnect(w.lastScreen);
        return;
    }
    const auto [number, screen] = w.plan[w.next++];
    const int row = RowOfNumber(number);
    if (row >= 0) {
        // Connect reads the selected row, and ConnectScreen reads m_autoConnectScreen because
        // m_autoConnecting is true.
        m_view->SelectRow(row);
        m_autoConnectScreen = screen;
        w.lastScreen = screen;
        Connect();
    }
    // A box that Connect showed may have let the window go.
    if (m_view && m_wait.get() == &w) m_view->ScheduleStep(kAutoConnectPauseMs);
}

void CCameraCtlBarCore::EndAutoConnect(int lastScreen) {
    // The screen of the last planned step becomes the selected live screen; it stays 0 when the
    // plan is empty.
    m_view->SetSelectedLiveScreen(lastScreen);
    m_view->CloseWaitDialog();
    // The done flag keeps later ticks and reloads from starting the automatic connection again.
    g_Settings.g_bNetAutoConnectDone = 1;
    EndWait();
    // AfterFirstTick clears m_autoConnecting, so later connects take fixed or lowest free screens
    // again.
    AfterFirstTick();
}

void CCameraCtlBarCore::BeginWait(std::unique_ptr<Wait> wait) {
    m_wait = std::move(wait);
    if (m_view) m_view->SetCommandsEnabled(false);
}

void CCameraCtlBarCore::EndWait() {
    m_wait.reset();
    if (m_view) m_view->SetCommandsEnabled(true);
}

void CCameraCtlBarCore::Step() {
    // A Step that arrives after the wait ended or the window detached does nothing.
    if (!m_wait || !m_view) return;
    if (m_wait->kind == Wait::Kind::Disconnect) StepDisconnect(static_cast<DisconnectWait&>(*m_wait));
    else StepAutoConnect(static_cast<AutoConnectWait&>(*m_wait));
}

// ---- marks of the status poll --------------------------------------------------------------

void CCameraCtlBarCore::SetPollMark(int number, int status) {
    const int row = RowOfNumber(number);
    if (row < 0) return;
    // The new status shows at once through RowMarked but is only saved by SavePollMarks.
    m_cameras[static_cast<std::size_t>(row)].status = status;
    m_pollMarksUnsaved = true;
    if (m_view) m_view->RowChanged(row);
}

void CCameraCtlBarCore::SetPollFlags(int number, int flag) {
    CNCamera* camera = CameraByNumber(number);
    if (!camera) return;
    camera->notify = NewNotify(camera->notify, flag);
    m_pollMarksUnsaved = true;
}

void CCameraCtlBarCore::SavePollMarks() {
    if (!m_pollMarksUnsaved) return;
    m_pollMarksUnsaved = false;
    // Publish follows, so other threads see the marks without waiting for the write.
    theNetworkCamera->SetDataLater(m_cameras);
    Publish();
}
