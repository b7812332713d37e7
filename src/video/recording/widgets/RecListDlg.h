#pragma once
// The modal recorded data list "録画ファイル一覧": every recording under the six home and
// mirror folders with its hour, narrowed on "表示" to a range of hours and, when ticked,
// one camera; "全表示" lists everything again. Folders are walked on a worker thread,
// so that a large tree never holds up the window; the rows show when the walk is done.

#include "video/recording/RecordingList.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class CRecListModel;

class CRecListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRecListDlg(QWidget* parent = nullptr);
    // Stops a walk in progress and joins it.
    ~CRecListDlg() override;

    // Sets the main frame's entry that runs this dialog.
    static void InstallTarget();
    static void RemoveTarget();

    void OnShow();     // "表示"
    void OnShowAll();  // "全表示"
    bool Listing() const { return m_worker.joinable(); }

    QTableView* List() const { return m_list; }
    const CRecListModel& Model() const { return *m_model; }
    QComboBox* FirstHour() const { return m_firstHour; }
    QComboBox* LastHour() const { return m_lastHour; }
    QCheckBox* NameCheck() const { return m_nameCheck; }
    QComboBox* NameList() const { return m_names; }
    QPushButton* ShowButton() const { return m_show; }
    QPushButton* ShowAllButton() const { return m_showAll; }
    QPushButton* CloseButton() const { return m_close; }
    QLabel* Status() const { return m_status; }

signals:
    void listingDone();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void StartListing(const RecordingFilter& filter);
    void ShowRows(std::vector<RecordingRow> rows);
    void FillFilterLists(const std::vector<RecordingRow>& rows);
    void UpdateStatus();

    CRecListModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    QGroupBox* m_filterBox = nullptr;
    QGroupBox* m_allBox = nullptr;
    QComboBox* m_firstHour = nullptr;
    QComboBox* m_lastHour = nullptr;
    QCheckBox* m_nameCheck = nullptr;
    QComboBox* m_names = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_showAll = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_status = nullptr;

    bool m_listed = false;            // the first listing is done
    std::vector<std::time_t> m_hours; // the hour of each entry of the range lists
    std::atomic<int> m_found{0};
    QTimer m_progress;
    std::jthread m_worker;
};
