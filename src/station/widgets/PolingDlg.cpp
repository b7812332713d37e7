/*
 * Builds the dialog's controls in code and fills them from PolingDlgFromSettings each time exec
 * runs. On OK it hands their text to ApplyPolingDlg. A refusal is shown in an error box and the
 * dialog stays open; values that passed before the failing check stay stored. The check box
 * enables or disables the three edits.
 */
#include "station/widgets/PolingDlg.h"

#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "station/Poling.h"
#include "station/PolingDlgCheck.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPolingDlg::CPolingDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Poling"));
    auto* layout = new QVBoxLayout(this);
    m_poling = new QCheckBox(QU8("ネットワークカメラ監視"), this);
    m_poling->setObjectName(QStringLiteral("check1039"));
    layout->addWidget(m_poling);

    auto* grid = new QGridLayout;
    // Each row holds a pointer to the member it fills, so one loop creates, names and lays out all
    // three edits with their labels.
    struct Row {
        QLineEdit** edit;
        const char* id;
        const char* label;
        const char* unit;
    } rows[] = {
        {&m_interval, "edit1018", "ステータスチェック間隔", "秒"},
        {&m_retry, "edit1019", "再送回数", "回"},
        {&m_timeout, "edit1003", "タイムアウト", "ミリ秒"},
    };
    int r = 0;
    for (const Row& row : rows) {
        *row.edit = new QLineEdit(this);
        (*row.edit)->setObjectName(QString::fromLatin1(row.id));
        (*row.edit)->setMaxLength(10);
        grid->addWidget(new QLabel(QU8(row.label), this), r, 0);
        grid->addWidget(*row.edit, r, 1);
        grid->addWidget(new QLabel(QU8(row.unit), this), r, 2);
        ++r;
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPolingDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked comes only from the user, not from setChecked, so OnInitDialog calls EnableEdits
    // itself.
    connect(m_poling, &QCheckBox::clicked, this, &CPolingDlg::EnableEdits);
    layout->addWidget(buttons);
}

int CPolingDlg::exec() {
    // Fills the controls before every exec, so each opening shows the current settings.
    OnInitDialog();
    return QDialog::exec();
}

void CPolingDlg::OnInitDialog() {
    const PolingDlgInput in = PolingDlgFromSettings();
    m_interval->setText(QString::fromStdString(in.interval));
    m_retry->setText(QString::fromStdString(in.retry));
    m_timeout->setText(QString::fromStdString(in.timeout));
    m_poling->setChecked(in.polingChecked);
    EnableEdits(in.polingChecked);
}

void CPolingDlg::EnableEdits(bool enabled) {
    for (QLineEdit* edit : {m_interval, m_retry, m_timeout}) edit->setEnabled(enabled);
}

void CPolingDlg::OnOK() {
    PolingDlgInput in;
    in.polingChecked = m_poling->isChecked();
    in.interval = m_interval->text().toStdString();
    in.retry = m_retry->text().toStdString();
    in.timeout = m_timeout->text().toStdString();
    // A changed interval resets the running service's countdown, if the service exists.
    const std::string refusal = ApplyPolingDlg(in, [](int seconds) {
        if (thePoling.Exists()) thePoling->SetPollCountdown(seconds);
    });
    // On a refusal the dialog does not close; values stored before the failing check remain in the
    // settings.
    if (!refusal.empty()) {
        MessageBox::Error(this, refusal);
        return;
    }
    accept();
}
