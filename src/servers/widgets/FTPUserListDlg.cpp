/*
 * Lays out the account list beside a read-only view of one account and the add, edit, delete and
 * close buttons. The list's rows and m_accounts, the control bar's copy held by reference, are
 * kept in the same order, so a row index is also the account's index. Every change updates both,
 * then Save hands the whole vector to the store. Add and Edit run CFTPUserDlg on that vector, copy
 * its four fields into the account and then make the account's folders; a failure there is
 * reported without undoing the account. Close only rejects, since each change was already saved.
 */
#include "servers/widgets/FTPUserListDlg.h"

#include "app/Settings.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpUserCheck.h"
#include "servers/widgets/FTPUserDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// These fields only show the selected account; changes go through the account dialog.
QLineEdit* ReadOnlyField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

CFTPUserListDlg::CFTPUserListDlg(std::vector<CUser>& accounts, CFTPUserManager& store, QWidget* parent)
    : QDialog(parent), m_accounts(accounts), m_store(store) {
    setWindowTitle(QU8("FTP ユーザ一覧"));
    auto* layout = new QHBoxLayout(this);

    auto* listGroup = new QGroupBox(QU8("ユーザ一覧"), this);
    auto* lg = new QVBoxLayout(listGroup);
    m_list = new QTreeWidget(listGroup);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QU8("ユーザ")});
    m_list->setColumnWidth(0, 100);
    m_list->setMinimumWidth(140);
    lg->addWidget(m_list);
    layout->addWidget(listGroup);

    auto* right = new QVBoxLayout;
    auto* userGroup = new QGroupBox(QU8("FTPユーザの追加・編集"), this);
    auto* ug = new QGridLayout(userGroup);
    m_name = ReadOnlyField(userGroup);
    m_password = ReadOnlyField(userGroup);
    m_password->setEchoMode(QLineEdit::Password);
    ug->addWidget(new QLabel(QU8("ユーザ名"), userGroup), 0, 0);
    ug->addWidget(m_name, 0, 1);
    ug->addWidget(new QLabel(QU8("パスワード"), userGroup), 1, 0);
    ug->addWidget(m_password, 1, 1);
    right->addWidget(userGroup);

    auto* dirGroup = new QGroupBox(QU8("保存先ディレクトリ"), this);
    auto* dg = new QGridLayout(dirGroup);
    m_home = ReadOnlyField(dirGroup);
    m_mirror = ReadOnlyField(dirGroup);
    dg->addWidget(new QLabel(QU8("ホームディレクトリ"), dirGroup), 0, 0);
    dg->addWidget(m_home, 0, 1);
    dg->addWidget(new QLabel(QU8("ミラーディレクトリ"), dirGroup), 1, 0);
    dg->addWidget(m_mirror, 1, 1);
    right->addWidget(dirGroup);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QU8("追加"), this);
    m_edit = new QPushButton(QU8("編集"), this);
    m_delete = new QPushButton(QU8("削除"), this);
    auto* close = new QPushButton(QU8("終了"), this);
    for (QPushButton* b : {m_add, m_edit, m_delete, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    right->addStretch();
    layout->addLayout(right);

    connect(m_add, &QPushButton::clicked, this, &CFTPUserListDlg::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CFTPUserListDlg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CFTPUserListDlg::OnDelete);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A click shows the clicked row; a double click edits it as the 編集 button does.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] {
        if (int row = SelectedRow(); row >= 0) ShowUser(row);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedRow() >= 0) OnEdit();
    });
}

int CFTPUserListDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// The rows are rebuilt from m_accounts on every exec, and the first account is shown, or empty
// fields when there is none.
void CFTPUserListDlg::OnInitDialog() {
    m_list->clear();
    for (const CUser& user : m_accounts) AddRow(user);
    ShowUser(m_accounts.empty() ? -1 : 0);
}

void CFTPUserListDlg::AddRow(const CUser& user) {
    auto* item = new QTreeWidgetItem({QStr(user.name)});
    item->setIcon(0, ToolbarImages::TabIcon(ToolbarImages::Tab::Ftp));
    m_list->addTopLevelItem(item);
}

int CFTPUserListDlg::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The item's top-level index is the account's index, because rows are added in account order.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CFTPUserListDlg::ShowUser(int index) {
    const bool shown = index >= 0 && index < static_cast<int>(m_accounts.size());
    // empty only gives the reference something to bind to when index is out of range; the fields
    // then get empty text, not its defaults.
    const CUser empty;
    const CUser& user = shown ? m_accounts[static_cast<std::size_t>(index)] : empty;
    m_name->setText(shown ? QStr(user.name) : QString());
    m_password->setText(shown ? QStr(user.password) : QString());
    m_home->setText(shown ? QStr(user.homeDir) : QString());
    m_mirror->setText(shown ? QStr(user.mirrorDir) : QString());
}

void CFTPUserListDlg::Save() { m_store.SetData(m_accounts); }

void CFTPUserListDlg::MakeFolders(const CUser& user) {
    if (const std::optional<std::string> unmade = MakeFtpUserFolders(user)) MessageBox::Error(this, *unmade);
}

void CFTPUserListDlg::OnAdd() {
    CFTPUserDlg dlg(m_accounts, -1, this);
    // A new account's directories start from the global home and mirror settings, while its name
    // stays empty so the name field is editable.
    dlg.m_homeDir = g_Settings.HOMED;
    dlg.m_mirrorDir = g_Settings.MIRRORD;
    if (dlg.exec() != QDialog::Accepted) return;
    CUser user;
    user.name = dlg.m_name;
    user.password = dlg.m_password;
    user.homeDir = dlg.m_homeDir;
    user.mirrorDir = dlg.m_mirrorDir;
    m_accounts.push_back(user);
    AddRow(user);
    Save();
    MakeFolders(user);
    // The new account is last in both the vector and the list; making it current selects it, so
    // Edit and Delete act on it next.
    const int row = static_cast<int>(m_accounts.size()) - 1;
    m_list->setCurrentItem(m_list->topLevelItem(row));
    ShowUser(row);
}

void CFTPUserListDlg::OnEdit() {
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox::Error(this, Mb("編集するユーザを選択してください。"));
        return;
    }
    // The account is written only after the dialog was accepted, so a cancel changes nothing.
    CUser& user = m_accounts[static_cast<std::size_t>(row)];
    CFTPUserDlg dlg(m_accounts, row, this);
    dlg.m_name = user.name;
    dlg.m_password = user.password;
    dlg.m_homeDir = user.homeDir;
    dlg.m_mirrorDir = user.mirrorDir;
    if (dlg.exec() != QDialog::Accepted) return;
    user.name = dlg.m_name;
    user.password = dlg.m_password;
    user.homeDir = dlg.m_homeDir;
    user.mirrorDir = dlg.m_mirrorDir;
    // Only the name text changes; the row keeps its place and icon.
    m_list->topLevelItem(row)->setText(0, QStr(user.name));
    ShowUser(row);
    Save();
    MakeFolders(user);
}

void CFTPUserListDlg::OnDelete() {
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox::Error(this, Mb("削除するユーザを選択してください。"));
        return;
    }
    // Vector and list drop the same index, keeping rows and accounts aligned; takeTopLevelItem
    // hands the item over, so it is deleted here. No confirmation is asked.
    m_accounts.erase(m_accounts.begin() + row);
    delete m_list->takeTopLevelItem(row);
    Save();
    ShowUser(-1);
}
