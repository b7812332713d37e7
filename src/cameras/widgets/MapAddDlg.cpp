/*
 * Builds the map dialog's widgets and fills its two fields from m_name and m_picturePath when exec
 * is called. On OK it hands the CP932 texts to CheckMapAddDlg, and stores them back into those
 * members only when no refusal comes back. The path field is read-only, so a file arrives only
 * through the browse button or the caller's initial m_picturePath.
 */
#include "cameras/widgets/MapAddDlg.h"

#include "app/AppNames.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "cameras/MapAddCheck.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMapAddDlg::CMapAddDlg(std::vector<std::string> listNames, int editedRow, QWidget* parent)
    : QDialog(parent), m_listNames(std::move(listNames)), m_editedRow(editedRow) {
    setWindowTitle(QU8("新規マップ登録"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setReadOnly(true);
    m_pathEdit->setMinimumWidth(280);
    m_browse = new QPushButton(QU8("▼"), this);
    m_browse->setFixedWidth(28);
    m_nameEdit = new QLineEdit(this);
    grid->addWidget(new QLabel(QU8("ファイル"), this), 0, 0);
    grid->addWidget(m_pathEdit, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(new QLabel(QU8("名称"), this), 1, 0);
    grid->addWidget(m_nameEdit, 1, 1, 1, 2);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMapAddDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &CMapAddDlg::OnBrowse);
    layout->addWidget(buttons);
}

int CMapAddDlg::exec() {
    // The fields are filled here rather than in the constructor. This lets a caller set m_name and
    // m_picturePath between construction and exec, as the map bar does for an edit.
    OnInitDialog();
    return QDialog::exec();
}

void CMapAddDlg::OnInitDialog() {
    // An empty name is replaced by the default text, which stays in m_name even if the dialog is
    // cancelled.
    if (m_name.empty()) m_name = Mb("新規マップ");
    m_pathEdit->setText(QStr(m_picturePath));
    m_nameEdit->setText(QStr(m_name));
}

void CMapAddDlg::OnBrowse() {
    QFileDialog dialog(this, QString::fromUtf8(kAppTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("jpg files(*.jpg *.JPG *.jpeg *.JPEG)"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // A cancelled file dialog leaves the field as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // OK checks what the field holds.
    m_pathEdit->setText(dialog.selectedFiles().first());
}

void CMapAddDlg::OnOK() {
    // Cp932 may give no value for text CP932 cannot hold. Both values are dereferenced only after
    // CheckMapAddDlg returns an empty refusal.
    const MapAddInput input{Cp932(m_nameEdit->text()), Cp932(m_pathEdit->text())};
    const std::string refusal = CheckMapAddDlg(input, m_listNames, m_editedRow);
    if (!refusal.empty()) {
        // On a refusal, the dialog stays open with the fields as typed.
        MessageBox::Error(this, refusal);
        return;
    }
    m_name = *input.name;
    m_picturePath = *input.picturePath;
    accept();
}
