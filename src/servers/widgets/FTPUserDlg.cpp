/*
 * Builds the account dialog's controls, and fills them from the caller's four strings only when
 * exec() runs, so the caller can set the strings after making the dialog. OK converts the four
 * texts to CP932 and hands them, with the account list and the edited index, to CheckFtpUserDlg. A
 * refusal shows its message and focuses the field it names. A pass keeps the name and password as
 * typed and the directories as the check returned them, then accepts. The browse buttons fill a
 * directory field from a folder picker.
 */
#include "servers/widgets/FTPUserDlg.h"

#include "app/widgets/BrowseForFolder.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "servers/FtpUserCheck.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFTPUserDlg::CFTPUserDlg(const std::vector<CUser>& users, int editedIndex, QWidget* parent)
    : QDialog(parent), m_users(users), m_editedIndex(editedIndex) {
    setWindowTitle(QU8("FTP ユーザ"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QU8("FTPユーザの追加・編集"), this);
    auto* g = new QGridLayout(group);
    m_nameEdit = new QLineEdit(group);
    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    g->addWidget(new QLabel(QU8("ユーザ名"), group), 0, 0);
    g->addWidget(m_nameEdit, 0, 1, 1, 2);
    g->addWidget(new QLabel(QU8("パスワード"), group), 1, 0);
    g->addWidget(m_passwordEdit, 1, 1, 1, 2);
    layout->addWidget(group);

    auto* dirs = new QGroupBox(QU8("録画ディレクトリ"), this);
    auto* d = new QGridLayout(dirs);
    m_homeEdit = new QLineEdit(dirs);
    m_mirrorEdit = new QLineEdit(dirs);
    auto* browseHome = new QPushButton(dirs);
    auto* browseMirror = new QPushButton(dirs);
    for (QPushButton* b : {browseHome, browseMirror}) {
        b->setAutoDefault(false);
        b->setFixedWidth(28);
    }
    d->addWidget(new QLabel(QU8("ホームディレクトリ："), dirs), 0, 0);
    d->addWidget(m_homeEdit, 0, 1);
    d->addWidget(browseHome, 0, 2);
    d->addWidget(new QLabel(QU8("ミラーディレクトリ："), dirs), 1, 0);
    d->addWidget(m_mirrorEdit, 1, 1);
    d->addWidget(browseMirror, 1, 2);
    connect(browseHome, &QPushButton::clicked, this, &CFTPUserDlg::OnBrowseHome);
    connect(browseMirror, &QPushButton::clicked, this, &CFTPUserDlg::OnBrowseMirror);
    layout->addWidget(dirs);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFTPUserDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CFTPUserDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CFTPUserDlg::OnInitDialog() {
    m_nameEdit->setText(QStr(m_name));
    // The name can be typed only while m_name is empty: OnAdd leaves it empty, and OnEdit sets it.
    m_nameEdit->setEnabled(m_name.empty());
    m_passwordEdit->setText(QStr(m_password));
    m_homeEdit->setText(QStr(m_homeDir));
    m_mirrorEdit->setText(QStr(m_mirrorDir));
}

void CFTPUserDlg::Browse(QLineEdit* edit) {
    // A text that does not convert to CP932 starts the picker from an empty path; only a 0 return
    // puts the picked path into the field, so a cancelled pick keeps the old text.
    std::string path = Cp932(edit->text()).value_or(std::string());
    if (BrowseForFolder(path, 512, this) == 0) edit->setText(QStr(path));
}

void CFTPUserDlg::OnBrowseHome() { Browse(m_homeEdit); }
void CFTPUserDlg::OnBrowseMirror() { Browse(m_mirrorEdit); }

void CFTPUserDlg::OnOK() {
    const FtpUserDlgInput in{Cp932(m_nameEdit->text()), Cp932(m_passwordEdit->text()), Cp932(m_homeEdit->text()),
                             Cp932(m_mirrorEdit->text())};
    const FtpUserCheckResult result = CheckFtpUserDlg(in, m_users, m_editedIndex);
    if (!result.ok) {
        MessageBox::Error(this, result.message);
        // Indexed by result.field: its first value names no field, so only the message is shown;
        // the next values pick name, password, home and mirror in that order.
        QLineEdit* edits[] = {nullptr, m_nameEdit, m_passwordEdit, m_homeEdit, m_mirrorEdit};
        if (QLineEdit* edit = edits[static_cast<int>(result.field)]) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    // Reached only when the check passed; the four members are what the caller reads back after
    // exec.
    m_name = *in.name;
    m_password = *in.password;
    m_homeDir = result.homeDir;
    m_mirrorDir = result.mirrorDir;
    accept();
}
