/*
 * Shows the five event kinds in a three-column table, with the kind picture, the name and whether
 * the kind is enabled, and lets the operator edit one kind at a time. exec() first rebuilds the
 * rows and reloads m_events from theEventActData. A double-click or the edit button runs the event
 * action dialog for the selected row. An accepted edit updates that row, goes into m_events
 * through StoreEditedEvent, and the whole vector is saved back. The mail button only runs the mail
 * dialog.
 */
#include "events/widgets/EventListDlg.h"

#include "app/SaveFailures.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "events/EventActData.h"
#include "events/EventActDlgCheck.h"
#include "events/widgets/EventActDlg.h"
#include "events/widgets/EventDispDlg.h"
#include "events/widgets/MailDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Indexed by event kind, so table row i is kind i, the same index that KindPicture and
// CEventActDlg::m_kind take.
const char* const kEventNames[5] = {"起動", "停止", "動体検知", "録画復帰", "録画異常"};

QString StateText(bool enabled) { return QU8(enabled ? "有効" : "無効"); }

}  // namespace

// Each call builds a fresh modal dialog on the stack, so nothing carries over from one opening to
// the next.
void CEventListDlg::InstallTarget() {
    g_FrameTargets.eventListDlg = [](QWidget* parent) {
        CEventListDlg dlg(parent);
        dlg.exec();
    };
}

void CEventListDlg::RemoveTarget() { g_FrameTargets.eventListDlg = nullptr; }

CEventListDlg::CEventListDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QU8("イベントリスト"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 3, this);
    m_list->setHorizontalHeaderLabels({QU8("イベント"), QU8("イベント名"), QU8("有効/無効")});
    const int widths[3] = {120, 190, 70};
    for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, widths[c]);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);  // Tab goes on to the buttons
    m_list->setShowGrid(true);
    m_list->setIconSize(QSize(96, 19));
    // The sum of the three column widths plus a margin of 8, so all columns fit without a
    // horizontal scroll bar at the smallest width.
    m_list->setMinimumWidth(120 + 190 + 70 + 8);
    layout->addWidget(m_list);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { EditEvent(); });

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QU8("閉じる"), this);
    m_mailButton = new QPushButton(QU8("メール設定"), this);
    m_edit = new QPushButton(QU8("編集"), this);
    m_close->setDefault(true);
    m_mailButton->setAutoDefault(false);
    m_edit->setAutoDefault(false);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_mailButton);
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    setTabOrder(m_list, m_edit);
    setTabOrder(m_edit, m_mailButton);
    setTabOrder(m_mailButton, m_close);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_mailButton, &QPushButton::clicked, this, &CEventListDlg::OnMailSettings);
    connect(m_edit, &QPushButton::clicked, this, &CEventListDlg::OnEdit);
    resize(430, 260);
}

int CEventListDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CEventListDlg::OnInitDialog() {
    // Every row starts as disabled, and only kinds found enabled in the stored settings are
    // switched on below. A kind with no stored entry therefore shows as disabled.
    m_list->setRowCount(5);
    for (int kind = 0; kind < 5; ++kind) {
        auto* picture = new QTableWidgetItem;
        picture->setIcon(QIcon(CEventDispDlg::KindPicture(kind)));
        m_list->setItem(kind, 0, picture);
        m_list->setItem(kind, 1, new QTableWidgetItem(QU8(kEventNames[kind])));
        auto* state = new QTableWidgetItem(StateText(false));
        state->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(kind, 2, state);
    }
    m_events.clear();
    // Without the settings object, m_events stays empty and every row stays disabled.
    if (theEventActData.Exists()) theEventActData->GetData(m_events);
    for (const CEventData& e : m_events)
        if (e.kind >= 0 && e.kind < 5 && e.enabled == 1) m_list->item(e.kind, 2)->setText(StateText(true));
    m_list->setFocus();
}

// With single selection of whole rows, the first selected item's row is the selected row. The
// result is -1 when nothing is selected.
int CEventListDlg::SelectedRow() const {
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}

// The row index is the event kind. A cancelled dialog changes nothing. An accepted one updates the
// on/off cell, merges dlg.m_data into the working copy and saves the whole vector. The cell keeps
// its new state even if the save fails.
void CEventListDlg::EditEvent() {
    const int row = SelectedRow();
    if (row < 0) return;
    CEventActDlg dlg(this);
    dlg.m_kind = row;
    if (dlg.exec() != QDialog::Accepted) return;
    m_list->item(row, 2)->setText(StateText(dlg.m_data.enabled == 1));
    StoreEditedEvent(m_events, row, dlg.m_data);
    const std::optional<std::string> failure =
        SaveFailures::ForCallersBox([this] { return theEventActData.Exists() && theEventActData->SetData(m_events) == 1; });
    if (failure) MessageBox::Error(this, Mb("イベント設定の保存に失敗しました。") + *failure);
}

// The button can be pressed with nothing selected, so it asks for a selection rather than
// returning silently the way EditEvent does.
void CEventListDlg::OnEdit() {
    if (SelectedRow() < 0) {
        MessageBox::Error(this, Mb("編集するイベントを選択してください。"));
        return;
    }
    EditEvent();
}

void CEventListDlg::OnMailSettings() {
    CMailDlg dlg(this);
    dlg.exec();
}
