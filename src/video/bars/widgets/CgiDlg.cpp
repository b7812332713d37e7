/*
 * Shows m_data in an editable fields panel each time exec runs, and on save checks the typed
 * fields with CheckCgiDlg. When the check fails, the error is shown, focus moves to the failing
 * field and the dialog stays open. When it passes, the checked data replaces m_data and the dialog
 * is accepted. Cancel rejects and leaves m_data unchanged.
 */
#include "video/bars/widgets/CgiDlg.h"

#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "video/bars/widgets/CgiFieldsPanel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CCgiDlg::CCgiDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CGI"));
    auto* layout = new QVBoxLayout(this);
    m_fields = new CCgiFieldsPanel(false, this);
    layout->addWidget(m_fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(QU8("保存"), this);
    m_save->setDefault(true);
    auto* cancel = new QPushButton(QU8("キャンセル"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &CCgiDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CCgiDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CCgiDlg::OnInitDialog() { m_fields->SetData(m_data); }

void CCgiDlg::OnOK() {
    const CgiDlgCheckResult result = CheckCgiDlg(m_fields->Typed());
    if (!result.ok) {
        MessageBox::Error(this, result.message);
        m_fields->Edit(result.field)->setFocus();
        return;
    }
    m_data = result.data;
    accept();
}
