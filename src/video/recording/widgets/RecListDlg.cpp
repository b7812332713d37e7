/*
 * Builds the dialog, runs each listing on a worker jthread and hands its rows back to the GUI
 * thread. StartListing copies the folders and the filter into the worker, which runs
 * RecordingList::List while m_found rises. A queued call then runs ShowRows, which joins the
 * worker, fills the range and name lists after the first listing only, and gives the rows to the
 * model. Meanwhile a 100 ms timer shows the running count, and Listing() stays true while the
 * thread is joinable, so a second listing cannot start.
 */
#include "video/recording/widgets/RecListDlg.h"

#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "video/recording/widgets/RecListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

void CRecListDlg::InstallTarget() {
    // Each call makes its own modal dialog, which is destroyed when exec returns.
    g_FrameTargets.recListDlg = [](QWidget* parent) {
        CRecListDlg dlg(parent);
        dlg.exec();
    };
}

void CRecListDlg::RemoveTarget() { g_FrameTargets.recListDlg = nullptr; }

CRecListDlg::CRecListDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QU8("録画ファイル一覧"));
    setSizeGripEnabled(true);

    m_filterBox = new QGroupBox(QU8("録画日時、または、ファイル名を指定して録画ファイル一覧を表示"), this);
    m_allBox = new QGroupBox(QU8("すべての録画ファイルを表示"), this);
    m_firstHour = new QComboBox(m_filterBox);
    m_firstHour->setObjectName(QStringLiteral("combo1069"));
    auto* to = new QLabel(QU8("～"), m_filterBox);
    m_lastHour = new QComboBox(m_filterBox);
    m_lastHour->setObjectName(QStringLiteral("combo1070"));
    m_nameCheck = new QCheckBox(QU8("ファイル名を指定"), m_filterBox);
    m_nameCheck->setObjectName(QStringLiteral("check1039"));
    m_names = new QComboBox(m_filterBox);
    m_names->setObjectName(QStringLiteral("combo1071"));
    m_show = new QPushButton(QU8("表示"), m_filterBox);
    m_showAll = new QPushButton(QU8("全表示"), m_allBox);
    m_close = new QPushButton(QU8("閉じる"), this);
    m_status = new QLabel(this);
    // The filter groups keep fixed places; the list, the close button and the status line follow
    // the window size in resizeEvent.
    m_firstHour->setGeometry(10, 30, 160, 24);
    to->setGeometry(174, 30, 16, 24);
    m_lastHour->setGeometry(192, 30, 160, 24);
    m_nameCheck->setGeometry(362, 30, 130, 24);
    m_names->setGeometry(494, 30, 120, 24);
    m_show->setGeometry(620, 30, 60, 24);
    m_filterBox->setGeometry(4, 2, 690, 68);
    m_showAll->setGeometry(10, 30, 80, 24);
    m_allBox->setGeometry(700, 2, 180, 68);

    m_model = new CRecListModel(this);
    m_model->SetIcon(style()->standardIcon(QStyle::SP_FileIcon));
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_list->setModel(m_model);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int widths[3] = {160, 180, 1000};
    for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, widths[c]);

    connect(m_nameCheck, &QCheckBox::toggled, m_names, &QWidget::setEnabled);
    connect(m_show, &QPushButton::clicked, this, &CRecListDlg::OnShow);
    connect(m_showAll, &QPushButton::clicked, this, &CRecListDlg::OnShowAll);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_progress, &QTimer::timeout, this, &CRecListDlg::UpdateStatus);

    resize(900, 560);
    OnInitDialog();
}

CRecListDlg::~CRecListDlg() {
    // The stop ends the walk between entries, and the join makes sure the thread no longer touches
    // this dialog.
    m_worker.request_stop();
    if (m_worker.joinable()) m_worker.join();
}

void CRecListDlg::OnInitDialog() {
    m_names->setEnabled(false);
    m_listed = false;
    StartListing(RecordingFilter{});
}

void CRecListDlg::StartListing(const RecordingFilter& filter) {
    if (Listing()) return;
    m_model->SetRows({});
    m_show->setEnabled(false);
    m_showAll->setEnabled(false);
    m_found = 0;
    UpdateStatus();
    m_progress.start(100);
    // The folders are read from g_Settings on the GUI thread and copied, so the worker never reads
    // the settings.
    const std::vector<std::string> folders = RecordingList::Folders(g_Settings);
    // The dialog outlives the walk (its destructor joins it); a result posted to a
    // dialog that has gone meanwhile is dropped by Qt.
    m_worker = std::jthread([this, folders, filter](std::stop_token stop) {
        std::vector<RecordingRow> rows = RecordingList::List(folders, filter, stop, &m_found);
        // Only the destructor requests a stop, and then the dialog is going, so nothing is posted.
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows)]() mutable { ShowRows(std::move(rows)); }, Qt::QueuedConnection);
    });
}

void CRecListDlg::ShowRows(std::vector<RecordingRow> rows) {
    // The worker has posted and is returning, so the join is short; it also makes Listing() false
    // again, so the next listing can start.
    if (m_worker.joinable()) m_worker.join();
    m_progress.stop();
    m_status->clear();
    // Only the first listing, which has no filter, fills the range and camera lists; a later
    // filtered result would shrink them.
    if (!m_listed) {
        FillFilterLists(rows);
        m_listed = true;
    }
    m_model->SetRows(std::move(rows));
    m_show->setEnabled(true);
    m_showAll->setEnabled(true);
    emit listingDone();
}

void CRecListDlg::FillFilterLists(const std::vector<RecordingRow>& rows) {
    const RecordingList::Summary summary = RecordingList::Summarize(rows, Clock::Current().EpochNow());
    m_hours = RecordingList::HourEntries(summary.earliest, summary.latest);
    QStringList texts;
    texts.reserve(static_cast<int>(m_hours.size()));
    for (std::time_t hour : m_hours) texts.push_back(QStr(RecordingList::HourText(hour)));
    m_firstHour->addItems(texts);
    m_lastHour->addItems(texts);
    m_firstHour->setCurrentIndex(0);
    // By default the range spans every listed hour, from the first entry to the last.
    m_lastHour->setCurrentIndex(m_lastHour->count() - 1);
    for (const std::string& name : summary.cameras) m_names->addItem(QStr(name));
    if (m_names->count() > 0) m_names->setCurrentIndex(0);
}

void CRecListDlg::OnShow() {
    const int first = m_firstHour->currentIndex(), last = m_lastHour->currentIndex();
    if (first < 0 || last < 0) return;
    RecordingFilter filter;
    // Both combos were filled from m_hours in the same order, so an entry's index is its index
    // there.
    filter.first = m_hours[static_cast<std::size_t>(first)];
    filter.last = m_hours[static_cast<std::size_t>(last)];
    // The entries ascend, so picking a first entry after the last would give an empty range, and
    // it is refused.
    if (filter.last < filter.first) {
        MessageBox::Error(this, Mb("表示日時が不正です。"));
        return;
    }
    filter.byName = m_nameCheck->isChecked();
    // A name with no CP932 form becomes an empty camera name.
    if (filter.byName) filter.camera = Cp932(m_names->currentText()).value_or(std::string());
    filter.byDate = true;
    StartListing(filter);
}

void CRecListDlg::OnShowAll() { StartListing(RecordingFilter{}); }

void CRecListDlg::UpdateStatus() {
    // A relaxed load is enough, since the count only feeds this text.
    m_status->setText(QU8("録画ファイルを検索しています… %1 件").arg(m_found.load(std::memory_order_relaxed)));
}

void CRecListDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    // The list fills the space between the filter groups (bottom at 74) and the bottom row (36
    // pixels high).
    m_list->setGeometry(4, 74, w - 8, h - 36 - 74);
    m_close->setGeometry(w - 84, h - 30, 80, 24);
    m_status->setGeometry(8, h - 30, w - 100, 24);
}
