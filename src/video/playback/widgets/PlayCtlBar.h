#pragma once
// The playback page ("録画再生") of the left control bar: lists the recording files and
// sub-folders of the folder NOWDIR, starts playback of a file in a free playback screen
// and sends stop, pause, step, seek and speed requests to its player. It owns the
// playback threads and the launcher of the separate viewer program.

#include "app/widgets/MainWindowLinks.h"
#include "video/playback/PlayOwner.h"
#include "video/playback/PlayThreads.h"
#include "video/playback/ViewerLauncher.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class CPlayView;

class CPlayCtlBar : public QWidget, public IPlayOwner {
    Q_OBJECT
public:
    static constexpr int kShow = 1029;   // ShowSpeed, ShowPosition: the value and its text
    static constexpr int kRange = 1030;  // ShowSpeed, ShowPosition: the slider's range
    static constexpr std::size_t kMaxPath = 512;
    enum Column { kNameColumn = 0, kPathColumn = 1 };

    explicit CPlayCtlBar(QWidget* parent = nullptr, MainWindowLinks links = {});
    // Stops every playback and the viewer, and joins their threads.
    ~CPlayCtlBar() override;

    void OnInitDialog();
    // The view whose captions the bar sets and which it switches to on play.
    void SetPlayView(CPlayView* view);

    void ShowSpeed(int what);
    void ShowPosition(int what);
    // Buttons for a play state: playing (4, and 7 and 8, which go on playing), paused (6,
    // and 9, 10 and 11, which end paused), anything else stopped.
    void UpdateButtons(int state);
    // For a screen's play state; stopped for an index below 0 or a starting screen.
    void UpdateButtonsFor(int screen);
    void SelectListItem(int row);

    // The screen playing the file of the selected playback screen, or -1.
    static int PlayingScreen();

    // Commands and notifications.
    void OnPlay();
    void OnStop();
    void OnPause();
    void OnPrevFrame();
    void OnNextFrame();
    void OnDispRecTime();
    void OnPositionDragged(int value);   // the thumb is being dragged
    void OnPositionMoved();              // any other move of the position slider
    void OnSpeedChanged(int value);
    void OnDblClkFileList(int row);
    void OnClickFileList(int row);
    void OnUp();
    void OnDown();
    void OnRefresh();
    void OnBrowse();
    // A click on a playback screen: its file's row is selected and shown.
    void OnPlayScreenSelected(int screen);

    // Lists NOWDIR; updateSubFolder also sets the sub-folder flag and "下へ移動".
    void ListFolder(bool updateSubFolder = true);
    int HasSubFolder() const { return m_bSubFolder; }

    // The player's reports (any thread).
    void OnPlayPosition(int screen) override;
    void OnPlayEnded(int screen) override;

    CPlayThreads& Threads() { return m_threads; }

    QTreeWidget* FileList() const { return m_fileList; }
    QLineEdit* FolderEdit() const { return m_folderEdit; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DownButton() const { return m_down; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QPushButton* PlayButton() const { return m_play; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* PauseButton() const { return m_pause; }
    QPushButton* PrevButton() const { return m_prev; }
    QPushButton* NextButton() const { return m_next; }
    QSlider* PositionSlider() const { return m_position; }
    QLabel* PositionText() const { return m_positionText; }
    QSlider* SpeedSlider() const { return m_speed; }
    QLabel* SpeedText() const { return m_speedText; }
    QCheckBox* RecTimeCheck() const { return m_recTime; }
    QFrame* GroupBox() const { return m_group; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // NOWDIR changes by a double-click, "上へ移動", "下へ移動" or "更新": listed and saved.
    void GoToFolder(const std::string& folder);
    bool IsFolderRow(const QTreeWidgetItem* item) const;
    std::string RowText(const QTreeWidgetItem* item, int column) const;
    void SetCaption(int screen, const QString& text);
    void SetButtons(bool play, bool stop, bool pause, bool prev, bool next);

    QTreeWidget* m_fileList = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_positionText = nullptr;
    QLabel* m_positionLabel = nullptr;
    QLabel* m_speedLabel = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedText = nullptr;
    QCheckBox* m_recTime = nullptr;
    QFrame* m_group = nullptr;  // the frame around the list
    int m_bSubFolder = 0;

    MainWindowLinks m_links;
    QPointer<CPlayView> m_view;
    CPlayThreads m_threads;
    CViewerLauncher m_viewer;
    std::array<std::atomic<bool>, kPlayScreenCount> m_positionPending{};
};

extern QPointer<CPlayCtlBar> thePlayCtlBar;
