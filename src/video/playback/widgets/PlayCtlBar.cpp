/*
 * The playback panel. It lists the recording files and subfolders of NOWDIR and starts a player
 * for the selected file on the first idle play screen. It turns button, slider and speed actions
 * into PlayControl requests on the shared g_PlayViewSlot states. PlayingScreen decides which
 * screen the buttons act on: a non-idle screen playing the file of the selected screen. Players
 * report through OnPlayPosition and OnPlayEnded from their own threads; both queue work to the
 * user-interface thread, which rereads the shared state to refresh the slider, texts and buttons.
 * The bar owns the player threads and the viewer launcher, ends both in its destructor and
 * installs viewer hooks in g_FrameTargets.
 */
#include "video/playback/widgets/PlayCtlBar.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/BrowseForFolder.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "platform/StringFormat.h"
#include "video/playback/FindMjpFiles.h"
#include "video/playback/MjpPlayer.h"
#include "video/playback/PlayControl.h"
#include "video/playback/widgets/PlayView.h"
#include "video/screens/FrameReports.h"
#include "video/screens/ScreenSelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

// A QPointer becomes null by itself when the bar is destroyed.
QPointer<CPlayCtlBar> thePlayCtlBar;

namespace {

// Stored on the name column with the kind text exactly as FindMjpFiles gives it.
constexpr int kKindRole = Qt::UserRole;      // "0" recording file, "1" folder
// The raw CP932 bytes are kept so that paths compare with ScreenState::FilePath and reach the
// player without passing through QString.
constexpr int kBytesRole = Qt::UserRole + 1;  // the column's CP932 text
// Buffer size passed to BrowseForFolder.
constexpr int kFolderBufferSize = 512;
// GoToFolder cuts NOWDIR to at most this many bytes.
constexpr std::size_t kMaxFolder = 511;

bool IsScreen(int screen) { return screen >= 0 && screen < kPlayScreenCount; }
ScreenState& Screen(int screen) { return g_PlayViewSlot[static_cast<std::size_t>(screen)]; }
// An out-of-range selection falls back to screen 0.
int SelectedScreen() {
    const int screen = g_nSelectedPlayScreen;
    return IsScreen(screen) ? screen : 0;
}

}  // namespace

CPlayCtlBar::CPlayCtlBar(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    setAutoFillBackground(true);
    // White text on the bar's dark grey, as the other pages.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(17, 17, 17));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    m_group = new QFrame(this);
    m_group->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_fileList = new QTreeWidget(this);
    m_folderEdit = new QLineEdit(this);
    m_browse = new QPushButton(QU8("▼"), this);
    m_up = new QPushButton(QU8("上へ移動"), this);
    m_down = new QPushButton(QU8("下へ移動"), this);
    m_refresh = new QPushButton(QU8("更新"), this);
    m_play = new QPushButton(QU8("再生"), this);
    m_stop = new QPushButton(QU8("停止"), this);
    m_pause = new QPushButton(QU8("一時停止"), this);
    m_prev = new QPushButton(QU8("前の画像"), this);
    m_next = new QPushButton(QU8("次の画像"), this);
    m_positionLabel = new QLabel(QU8("再生位置"), this);
    m_position = new QSlider(Qt::Horizontal, this);
    m_positionText = new QLabel(this);
    m_speedLabel = new QLabel(QU8("再生速度"), this);
    m_speed = new QSlider(Qt::Horizontal, this);
    m_speedText = new QLabel(this);
    m_recTime = new QCheckBox(QU8("録画日時"), this);
    for (QLabel* text : {m_positionText, m_speedText}) text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The list and the folder field take the application's palette, so they do not inherit the
    // bar's dark one.
    for (QWidget* w : {static_cast<QWidget*>(m_fileList), static_cast<QWidget*>(m_folderEdit)})
        w->setPalette(QApplication::palette());
    m_folderEdit->setReadOnly(true);

    // Positions of the controls that the size handler leaves where they are.
    m_folderEdit->setGeometry(14, 32, 180, 22);
    m_browse->setGeometry(196, 32, 24, 22);
    m_up->setGeometry(14, 60, 66, 22);
    m_down->setGeometry(82, 60, 66, 22);
    m_refresh->setGeometry(150, 60, 54, 22);

    connect(m_play, &QPushButton::clicked, this, &CPlayCtlBar::OnPlay);
    connect(m_stop, &QPushButton::clicked, this, &CPlayCtlBar::OnStop);
    connect(m_pause, &QPushButton::clicked, this, &CPlayCtlBar::OnPause);
    connect(m_prev, &QPushButton::clicked, this, &CPlayCtlBar::OnPrevFrame);
    connect(m_next, &QPushButton::clicked, this, &CPlayCtlBar::OnNextFrame);
    connect(m_recTime, &QCheckBox::clicked, this, &CPlayCtlBar::OnDispRecTime);
    connect(m_browse, &QPushButton::clicked, this, &CPlayCtlBar::OnBrowse);
    connect(m_up, &QPushButton::clicked, this, &CPlayCtlBar::OnUp);
    connect(m_down, &QPushButton::clicked, this, &CPlayCtlBar::OnDown);
    connect(m_refresh, &QPushButton::clicked, this, &CPlayCtlBar::OnRefresh);
    // Only the operator's moves: the bar's own setValue() makes no seek request.
    connect(m_position, &QSlider::sliderMoved, this, &CPlayCtlBar::OnPositionDragged);
    // Releasing the thumb turns the drag into a seek.
    connect(m_position, &QSlider::sliderReleased, this, &CPlayCtlBar::OnPositionMoved);
    connect(m_position, &QSlider::valueChanged, this, [this] {
        if (!m_position->isSliderDown()) OnPositionMoved();  // a click, a key or the wheel
    });
    // ShowSpeed blocks this slider's signals, so only the operator's moves reach OnSpeedChanged.
    connect(m_speed, &QSlider::valueChanged, this, &CPlayCtlBar::OnSpeedChanged);
    // The row index is -1 for an item that is not top-level, and the handlers then find no item.
    connect(m_fileList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblClkFileList(m_fileList->indexOfTopLevelItem(item)); });
    connect(m_fileList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnClickFileList(m_fileList->indexOfTopLevelItem(item)); });

    // The list and the states are filled before the viewer hooks are installed.
    OnInitDialog();

    // The hooks capture this; the destructor clears them again.
    g_FrameTargets.startViewer = [this] { m_viewer.StartViewer(); };
    g_FrameTargets.stopViewer = [this] { m_viewer.StopViewer(); };
}

// Players call back into the bar, so they are stopped and joined before anything else is torn
// down.
CPlayCtlBar::~CPlayCtlBar() {
    m_threads.StopAll();
    m_viewer.StopViewer();
    g_FrameTargets.startViewer = nullptr;
    g_FrameTargets.stopViewer = nullptr;
}

void CPlayCtlBar::OnInitDialog() {
    m_fileList->setColumnCount(2);
    m_fileList->setHeaderLabels({QU8("ファイル名"), QU8("パス")});
    m_fileList->setColumnWidth(kNameColumn, 160);
    m_fileList->setColumnWidth(kPathColumn, 200);
    m_fileList->setRootIsDecorated(false);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_fileList->setMouseTracking(true);  // hot tracking
    m_fileList->setIconSize(QSize(16, 16));

    m_folderEdit->setText(QStr(g_Settings.NOWDIR));
    ListFolder(true);
    m_positionText->setText(QStringLiteral("0/0 f"));
    // Every screen starts idle, so the first play finds them all free.
    for (ScreenState& screen : g_PlayViewSlot) screen.playState = PlayControl::kIdle;
    // The range is set before the value, so 1..11 is in force when PSPEED is shown.
    ShowSpeed(kRange);
    ShowSpeed(kShow);
    SetButtons(true, false, false, false, false);
    // m_bSubFolder was set by the ListFolder(true) call above.
    m_down->setEnabled(m_bSubFolder == 1);
    m_recTime->setChecked(g_Settings.DISPRECTIM == 1);
}

void CPlayCtlBar::SetPlayView(CPlayView* view) { m_view = view; }

void CPlayCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int W = width(), H = height();
    // The group box and list grow with the bar, while the controls below keep fixed distances from
    // the bottom edge.
    m_group->setGeometry(8, 12, W - 16, H - 260);
    m_fileList->setGeometry(14, 90, W - 28, H - 350);
    m_positionLabel->setGeometry(8, H - 230, 66, 18);
    m_position->setGeometry(2, H - 212, 228, 30);
    m_positionText->setGeometry(W - 160, H - 178, 150, 16);
    m_speedLabel->setGeometry(8, H - 170, 66, 18);
    m_speed->setGeometry(2, H - 152, 228, 30);
    m_speedText->setGeometry(W - 160, H - 118, 150, 16);
    m_play->setGeometry(8, H - 90, 66, 22);
    m_stop->setGeometry(76, H - 90, 74, 22);
    m_pause->setGeometry(152, H - 90, 74, 22);
    m_prev->setGeometry(8, H - 64, 66, 22);
    m_next->setGeometry(76, H - 64, 74, 22);
    m_recTime->setGeometry(8, H - 32, std::max(66, m_recTime->sizeHint().width()), 22);
}

// ---- display ------------------------------------------------------------------------------

void CPlayCtlBar::ShowSpeed(int what) {
    if (what == kShow) {
        const QSignalBlocker block(m_speed);
        // Blocking signals keeps this programmatic setValue from reaching OnSpeedChanged and
        // publishing the setting again.
        m_speed->setValue(g_Settings.PSPEED);
        // 11 is shown as "Max fps", matching SpeedWaitRounds.
        m_speedText->setText(g_Settings.PSPEED == 11 ? QStringLiteral("Max fps") : QStringLiteral("%1 fps").arg(g_Settings.PSPEED));
    } else if (what == kRange) {
        const QSignalBlocker block(m_speed);
        m_speed->setRange(1, 11);
    }
}

void CPlayCtlBar::ShowPosition(int what) {
    const ScreenState& selected = Screen(SelectedScreen());
    if (what == kShow) {
        const int p = PlayingScreen();
        // While the thumb is dragged the text follows it, whatever the play state.
        const bool dragging = m_position->isSliderDown();
        const std::int64_t position =
            p < 0 ? 0 : dragging ? selected.seekPosition.load() : PlayControl::ShownPosition(Screen(p));
        const std::int64_t size = p >= 0 ? Screen(p).fileSize.load() : 0;
        // The operator's drag is not undone by the player's reports.
        if (!m_position->isSliderDown()) {
            const QSignalBlocker block(m_position);
            // Blocked, so setting the value makes no seek through valueChanged.
            m_position->setValue(PlayControl::ToSlider(position, size));
        }
        // "0/0 b" is shown whenever the selected screen's shown position is 0 and no drag is in
        // progress.
        if (dragging || PlayControl::ShownPosition(selected) != 0)
            m_positionText->setText(QString::fromStdString(StrFormat("%lld/%lld b", static_cast<long long>(position), static_cast<long long>(size))));
        else
            m_positionText->setText(QStringLiteral("0/0 b"));
    } else if (what == kRange) {
        const std::int64_t size = selected.fileSize.load();
        const QSignalBlocker block(m_position);
        // The maximum is the file size in slider units: 5000000000 bytes gives 1666666666.
        m_position->setRange(0, PlayControl::ToSlider(size, size));
    }
}

void CPlayCtlBar::SetButtons(bool play, bool stop, bool pause, bool prev, bool next) {
    m_play->setEnabled(play);
    m_stop->setEnabled(stop);
    m_pause->setEnabled(pause);
    m_prev->setEnabled(prev);
    m_next->setEnabled(next);
}

void CPlayCtlBar::UpdateButtons(int state) {
    switch (state) {
        // A pending request shows the state it ends in.
        case PlayControl::kPlaying:
        case PlayControl::kHeld:
        case PlayControl::kSeek: SetButtons(false, true, true, false, false); break;
        case PlayControl::kPaused:
        case PlayControl::kSeekPaused:
        case PlayControl::kStepBack:
        case PlayControl::kStepForward: SetButtons(true, true, false, true, true); break;
        // Idle, starting and stop enable only Play.
        default: SetButtons(true, false, false, false, false); break;
    }
}

void CPlayCtlBar::UpdateButtonsFor(int screen) {
    const int state = IsScreen(screen) ? Screen(screen).playState.load() : PlayControl::kIdle;
    // A screen still starting is shown like an idle one.
    UpdateButtons(state == PlayControl::kStarting ? PlayControl::kIdle : state);
}

void CPlayCtlBar::SelectListItem(int row) {
    QTreeWidgetItem* item = m_fileList->topLevelItem(row);
    m_fileList->clearSelection();
    if (!item) return;
    item->setSelected(true);
    // NoUpdate makes the row current without changing the selection made just above.
    m_fileList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    m_fileList->scrollToItem(item);
}

// Screens are matched by file path, so the first non-idle screen, in index order, playing the
// selected screen's file is returned, even when it is not the selected screen itself.
int CPlayCtlBar::PlayingScreen() {
    const std::string path = Screen(SelectedScreen()).FilePath();
    for (int i = 0; i < kPlayScreenCount; ++i)
        if (Screen(i).playState.load() != PlayControl::kIdle && Screen(i).FilePath() == path) return i;
    return -1;
}

void CPlayCtlBar::SetCaption(int screen, const QString& text) {
    if (!m_view) return;
    if (QLabel* label = m_view->NameLabel(screen)) label->setText(text);
}

// ---- the list --------------------------------------------------------------------------------

bool CPlayCtlBar::IsFolderRow(const QTreeWidgetItem* item) const {
    // Kind text "1" marks a folder row, while a file row has "0".
    return item && item->data(kNameColumn, kKindRole).toString() == QStringLiteral("1");
}

std::string CPlayCtlBar::RowText(const QTreeWidgetItem* item, int column) const {
    // A null item gives an empty string.
    return item ? item->data(column, kBytesRole).toByteArray().toStdString() : std::string();
}

// updateSubFolder decides whether m_bSubFolder and the Down button follow the new listing;
// OnBrowse passes false and leaves them as they were.
void CPlayCtlBar::ListFolder(bool updateSubFolder) {
    m_fileList->clear();
    std::vector<std::string> kinds, names, paths;
    FindMjpFiles(g_Settings.NOWDIR, kinds, names, paths);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    bool anyFolder = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const bool folder = kinds[i] == "1";
        anyFolder = anyFolder || folder;
        auto* item = new QTreeWidgetItem(m_fileList, {QStr(names[i]), QStr(paths[i])});
        item->setIcon(kNameColumn, folder ? folderIcon : fileIcon);
        item->setData(kNameColumn, kKindRole, QString::fromStdString(kinds[i]));
        item->setData(kNameColumn, kBytesRole, QByteArray::fromStdString(names[i]));
        item->setData(kPathColumn, kBytesRole, QByteArray::fromStdString(paths[i]));
    }
    WidenColumnsToTexts(m_fileList, m_fileList->header());
    if (updateSubFolder) {
        m_bSubFolder = anyFolder ? 1 : 0;
        m_down->setEnabled(m_bSubFolder == 1);
    }
}

void CPlayCtlBar::GoToFolder(const std::string& folder) {
    // The folder is cut to kMaxFolder bytes, published and saved, and then the status is
    // refreshed.
    g_Settings.NOWDIR = TextCodec::Truncate(folder, kMaxFolder);
    PublishSettings();
    m_folderEdit->setText(QStr(g_Settings.NOWDIR));
    ListFolder(true);
    CConfig().SaveNowDir();
    FrameReports::RefreshStatus();
}

void CPlayCtlBar::OnDblClkFileList(int row) {
    QTreeWidgetItem* item = m_fileList->topLevelItem(row);
    if (!item) return;
    // A file row is selected and played, and a folder row is opened.
    if (!IsFolderRow(item)) {
        SelectListItem(row);
        OnPlay();
        return;
    }
    GoToFolder(RowText(item, kPathColumn));
}

void CPlayCtlBar::OnClickFileList(int row) {
    UpdateButtonsFor(PlayingScreen());
    ShowPosition(kShow);
    // Down is enabled only when the clicked row is a folder.
    m_down->setEnabled(IsFolderRow(m_fileList->topLevelItem(row)));
}

void CPlayCtlBar::OnUp() {
    std::string parent;
    // When ParentFolder gives no parent, the folder stays; the first row is selected in both
    // cases.
    if (ParentFolder(g_Settings.NOWDIR, parent)) GoToFolder(parent);
    SelectListItem(0);
}

void CPlayCtlBar::OnDown() {
    const QList<QTreeWidgetItem*> selected = m_fileList->selectedItems();
    // Only the first selected item counts.
    if (selected.isEmpty() || !IsFolderRow(selected.front())) return;
    GoToFolder(RowText(selected.front(), kPathColumn));
    SelectListItem(0);
}

void CPlayCtlBar::OnRefresh() {
    // A NOWDIR shorter than 4 bytes is not listed again.
    if (g_Settings.NOWDIR.size() < 4) return;
    GoToFolder(g_Settings.NOWDIR);
    SelectListItem(0);
}

void CPlayCtlBar::OnBrowse() {
    std::string folder;
    // 0 means a folder was chosen; it is published and listed without the byte cut or SaveNowDir
    // of GoToFolder.
    if (BrowseForFolder(folder, kFolderBufferSize, this) == 0) {
        m_folderEdit->setText(QStr(folder));
        g_Settings.NOWDIR = folder;
        PublishSettings();
        ListFolder(false);
    }
    FrameReports::RefreshStatus();
}

void CPlayCtlBar::OnPlayScreenSelected(int screen) {
    if (!IsScreen(screen)) return;
    const std::string path = Screen(screen).FilePath();
    // An empty path selects no row.
    for (int row = 0; row < m_fileList->topLevelItemCount(); ++row)
        if (!path.empty() && RowText(m_fileList->topLevelItem(row), kPathColumn) == path) {
            SelectListItem(row);
            break;
        }
    UpdateButtonsFor(screen);
}

// ---- playing ---------------------------------------------------------------------------------

void CPlayCtlBar::OnPlay() {
    const int playing = PlayingScreen();
    // A paused playback of the selected file is resumed instead of starting a new one.
    if (playing >= 0 && PlayControl::Resume(Screen(playing))) {
        UpdateButtons(PlayControl::kPlaying);
        return;
    }

    const QList<QTreeWidgetItem*> selected = m_fileList->selectedItems();
    if (selected.isEmpty()) {
        MessageBox::Show(this, Mb("再生ファイルを選択してください"));
        return;
    }
    QTreeWidgetItem* row = selected.front();
    if (IsFolderRow(row)) return;
    const std::string path = RowText(row, kPathColumn);
    // Paths longer than kMaxPath bytes are refused before any screen is taken.
    if (path.size() > kMaxPath) {
        MessageBox::Error(this, Mb("再生ファイルのパスが長すぎます"));
        return;
    }

    int screen = -1;
    // The first idle screen in index order is used.
    for (int i = 0; i < kPlayScreenCount && screen < 0; ++i)
        if (Screen(i).playState.load() == PlayControl::kIdle) screen = i;
    if (screen < 0) {
        MessageBox::Error(this, Mb("再生可能な画面がありません。カメラの映像、または、録画データの再生を停止してください。"));
        return;
    }
    // An ended player's thread is joined before its slot is filled again.
    m_threads.Reap(screen);
    ScreenState& s = Screen(screen);
    s.SetFilePath(path);
    // The path is stored first; if another non-idle screen already plays this file, nothing starts
    // and this screen stays idle with the path set.
    for (int i = 0; i < kPlayScreenCount; ++i)
        if (i != screen && Screen(i).playState.load() != PlayControl::kIdle && Screen(i).FilePath() == path) return;

    // A file that has gone since it was listed: its box is shown, and no player starts.
    const std::int64_t size = CMjpPlayer::GetFileSize(path);
    if (size < 0) return;
    // Size, positions and state are all set before Start, so the new thread reads them from its
    // first turn; kStarting lets a stop written earlier survive.
    s.fileSize = size;
    s.bytePosition = 0;
    s.seekPosition = 0;
    s.playState = PlayControl::kStarting;
    SetCaption(screen, QStr(RowText(row, kNameColumn)));
    ShowPosition(kRange);
    ShowPosition(kShow);
    UpdateButtons(PlayControl::kPlaying);
    // Switches to view 1 when another view is current.
    if (m_view && g_Settings.g_nCurrentView != 1 && m_links.selectView) m_links.selectView(1);
    // The bar is the owner, so its report methods are called on the player's thread.
    m_threads.Start(screen, this);
}

void CPlayCtlBar::OnStop() {
    const int playing = PlayingScreen();
    if (playing < 0) return;
    // Request overwrites any non-idle state, including a pending seek or step.
    PlayControl::Request(Screen(playing), PlayControl::kStop);
    UpdateButtons(PlayControl::kStop);
}

void CPlayCtlBar::OnPause() {
    const int playing = PlayingScreen();
    if (playing < 0) return;
    // The player sees the paused state on its next turn, or within a 100 ms wait round, and then
    // sleeps.
    PlayControl::Request(Screen(playing), PlayControl::kPaused);
    UpdateButtons(PlayControl::kPaused);
}

void CPlayCtlBar::OnPrevFrame() {
    const int playing = PlayingScreen();
    // The player carries out the step, draws one frame and pauses itself.
    if (playing >= 0) PlayControl::Request(Screen(playing), PlayControl::kStepBack);
}

void CPlayCtlBar::OnNextFrame() {
    const int playing = PlayingScreen();
    if (playing >= 0) PlayControl::Request(Screen(playing), PlayControl::kStepForward);
}

void CPlayCtlBar::OnDispRecTime() {
    g_Settings.DISPRECTIM = m_recTime->isChecked() ? 1 : 0;
    PublishSettings();
    // All screens are repainted, so a paused frame also shows or hides its recording time.
    for (ScreenState& screen : g_PlayViewSlot) screen.RequestRepaint();
}

void CPlayCtlBar::OnPositionDragged(int value) {
    ScreenState& s = Screen(SelectedScreen());
    // Slider units become bytes: with unit 3, value 10 points at byte 30.
    PlayControl::Hold(s, PlayControl::FromSlider(value, s.fileSize));
    ShowPosition(kShow);
}

void CPlayCtlBar::OnPositionMoved() {
    ScreenState& s = Screen(SelectedScreen());
    // sliderPosition is the thumb's place, which matches the value after a release, a click or a
    // key.
    const int request = PlayControl::Seek(s, PlayControl::FromSlider(m_position->sliderPosition(), s.fileSize));
    // -1 means no request was written, so the buttons stay as they are.
    if (request >= 0) UpdateButtons(request);
    ShowPosition(kShow);
}

void CPlayCtlBar::OnSpeedChanged(int value) {
    g_Settings.PSPEED = value;
    PublishSettings();
    ShowSpeed(kShow);
}

// ---- the player's reports ------------------------------------------------------------------

void CPlayCtlBar::OnPlayPosition(int screen) {
    // exchange(true) merges reports: while one refresh is queued for a screen, further ones are
    // dropped.
    if (!IsScreen(screen) || m_positionPending[static_cast<std::size_t>(screen)].exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, screen] {
            // The flag is cleared before refreshing, so a report that arrives during the refresh
            // queues another one.
            m_positionPending[static_cast<std::size_t>(screen)] = false;
            ShowPosition(kRange);
            ShowPosition(kShow);
        },
        Qt::QueuedConnection);
}

void CPlayCtlBar::OnPlayEnded(int screen) {
    // With this as context, the queued call runs on the user-interface thread and is dropped if
    // the bar is gone by then; ended reports are never merged.
    QMetaObject::invokeMethod(
        this,
        [this, screen] {
            // A new playback may have taken the screen meanwhile.
            if (IsScreen(screen) && Screen(screen).playState.load() == PlayControl::kIdle) {
                SetCaption(screen, QString());
                // End has already finished its lengthy work, so this join is short.
                m_threads.Reap(screen);
            }
            ShowPosition(kShow);
            ShowPosition(kRange);
            // The buttons follow whichever screen now plays the selected file, or idle when none
            // does.
            UpdateButtonsFor(PlayingScreen());
        },
        Qt::QueuedConnection);
}
