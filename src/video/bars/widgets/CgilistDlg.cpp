/*
 * Lists camera models by name beside a read-only fields panel that shows the selected model. Add
 * and Edit run CCgiDlg, write the result into the models vector the dialog holds by reference and
 * then call the save callback. Delete removes the list row and then calls the remove callback with
 * that row. List rows and m_models are kept in the same order, so one index addresses both.
 */
#include "video/bars/widgets/CgilistDlg.h"

#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "cameras/Cgi.h"
#include "cameras/CgiDlgCheck.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/bars/widgets/CgiDlg.h"
#include "video/bars/widgets/CgiFieldsPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Same order as m_buttons and the button texts. Button() uses this table to map a control id to
// its button.
const int kButtonIds[4] = {CCgilistDlg::kAdd, CCgilistDlg::kEdit, CCgilistDlg::kDelete, CCgilistDlg::kClose};

}  // namespace

void CCgilistDlg::InstallTarget() {
    g_FrameTargets.cgiListDlg = [](QWidget* parent) {
        // Without a core there is no model list, so the command does nothing.
        if (!theCameraCtlBarCore.Exists()) return;
        CCameraCtlBarCore& core = *theCameraCtlBarCore;
        // The callbacks capture the core by reference. This is sound only because the dialog is
        // modal and ends before the lambda returns.
        CCgilistDlg dlg(core.Models(), [&core] { core.SaveModels(); }, [&core](int row) { core.DeleteModel(row); }, parent);
        dlg.exec();
    };
}

void CCgilistDlg::RemoveTarget() { g_FrameTargets.cgiListDlg = nullptr; }

CCgilistDlg::CCgilistDlg(std::vector<CCgi>& models, std::function<void()> save, std::function<void(int)> remove,
                         QWidget* parent)
    : QDialog(parent), m_models(models), m_save(std::move(save)), m_remove(std::move(remove)) {
    auto* layout = new QHBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QU8("カメラ名称")});
    m_list->setColumnWidth(0, 200);
    m_list->setMouseTracking(true);  // hot-track
    m_list->setMinimumWidth(220);
    layout->addWidget(m_list);

    auto* right = new QVBoxLayout;
    m_fields = new CCgiFieldsPanel(true, this);
    right->addWidget(m_fields);
    auto* buttons = new QHBoxLayout;
    const char* const texts[4] = {"追加", "更新", "削除", "終了"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(QU8(texts[i]), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(kButtonIds[i]));
        // Turning off auto-default keeps Enter from pressing a button just because it has focus.
        m_buttons[i]->setAutoDefault(false);
        buttons->addWidget(m_buttons[i]);
    }
    right->addStretch();
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(m_buttons[0], &QPushButton::clicked, this, &CCgilistDlg::OnAdd);
    connect(m_buttons[1], &QPushButton::clicked, this, &CCgilistDlg::OnEdit);
    connect(m_buttons[2], &QPushButton::clicked, this, &CCgilistDlg::OnDelete);
    connect(m_buttons[3], &QPushButton::clicked, this, &QDialog::reject);
    // Any selection change shows the selected model, or empties the fields when nothing is
    // selected.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (int row = SelectedRow(); row >= 0) ShowModel(row);
        else m_fields->Clear();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CCgilistDlg::OnDblclkList);

    OnInitDialog();
}

QPushButton* CCgilistDlg::Button(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kButtonIds[i] == id) return m_buttons[i];
    return nullptr;
}

void CCgilistDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("Camera CGI List"));
    m_list->clear();
    for (const CCgi& model : m_models) m_list->addTopLevelItem(new QTreeWidgetItem({QStr(model.name)}));
    // The first model is shown, and its row is the one the buttons act on.
    SelectRow(0);
}

// A row outside the list, such as -1 or any row of an empty list, only clears the fields.
void CCgilistDlg::SelectRow(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) {
        m_fields->Clear();
        return;
    }
    m_list->setCurrentItem(item);  // selects it, and shows its model
    m_list->scrollToItem(item);
    // Also called directly, because setCurrentItem emits no selection change when the item is
    // already selected.
    ShowModel(row);
}

int CCgilistDlg::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CCgilistDlg::ShowModel(int row) {
    // Rows with no matching model are ignored.
    if (row < 0 || row >= static_cast<int>(m_models.size())) return;
    m_fields->SetData(CgiDlgData::FromModel(m_models[static_cast<std::size_t>(row)]));
}

// The list item is added before the model is pushed, so both grow together. Save runs before the
// new row is selected.
void CCgilistDlg::OnAdd() {
    CCgiDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    CCgi model;
    dlg.m_data.ApplyTo(model);
    m_list->addTopLevelItem(new QTreeWidgetItem({QStr(model.name)}));
    m_models.push_back(model);
    m_save();
    // For example, with 3 models the new one is row 3, which is the one selected.
    SelectRow(static_cast<int>(m_models.size()) - 1);
}

void CCgilistDlg::OnEdit() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_models.size())) {
        MessageBox::Error(this, Mb("編集するカメラを選択してください。"));
        return;
    }
    CCgiDlg dlg(this);
    dlg.m_data = CgiDlgData::FromModel(m_models[static_cast<std::size_t>(row)]);
    if (dlg.exec() != QDialog::Accepted) return;
    // Taken only after exec returns, since the dialog may not change m_models while it runs.
    CCgi& model = m_models[static_cast<std::size_t>(row)];
    dlg.m_data.ApplyTo(model);
    m_list->topLevelItem(row)->setText(0, QStr(model.name));
    ShowModel(row);
    m_save();
}

void CCgilistDlg::OnDelete() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_models.size())) {
        MessageBox::Error(this, Mb("削除するカメラを選択してください。"));
        return;
    }
    if (MessageBox::Show(this, Mb("選択されているカメラを削除します。よろしいですか？"), QMessageBox::Information,
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    {
        // Blocks itemSelectionChanged while the item goes. Otherwise the handler would show a
        // model from m_models at shifted indexes before m_remove drops the deleted entry.
        const QSignalBlocker quiet(m_list);
        delete m_list->takeTopLevelItem(row);
    }
    // m_remove is what removes the model itself, so rows and m_models stay aligned only when it
    // drops entry row.
    m_remove(row);
    // The row that took its place (or the new last one) is selected and shown.
    SelectRow(std::min(row, m_list->topLevelItemCount() - 1));
}

// A double-click edits only when some row is selected.
void CCgilistDlg::OnDblclkList() {
    if (SelectedRow() >= 0) OnEdit();
}
