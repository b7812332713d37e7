/*
 * Builds the icon dialog and reads its three fields. exec first resets X, Y and the name through
 * OnInitDialog and then runs the dialog. OnOK checks that both coordinate fields parse as integers
 * before it copies all three into the public members m_x, m_y and m_name, which the caller reads
 * after an accepted exec.
 */
#include "cameras/widgets/MapIconAdd.h"

#include "app/AppNames.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraDlgCheck.h"
#include "cameras/MapIconKinds.h"
#include "cameras/MapTable.h"
#include "cameras/widgets/Cp932Validator.h"
#include "platform/DialogNumbers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMapIconAdd::CMapIconAdd(int command, QWidget* parent) : QDialog(parent), m_command(command) {
    setWindowTitle(QU8("カメラ登録"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_xEdit = new QLineEdit(this);
    m_yEdit = new QLineEdit(this);
    m_nameEdit = new QLineEdit(this);
    // The name field takes only what CCp932Validator allows, up to CMapTable::kMaxText; if the
    // text still does not convert, OnOK stores an empty name.
    m_nameEdit->setValidator(new CCp932Validator(CMapTable::kMaxText, m_nameEdit));
    form->addRow(QU8("X座標"), m_xEdit);
    form->addRow(QU8("Y座標"), m_yEdit);
    form->addRow(QU8("カメラ名称"), m_nameEdit);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMapIconAdd::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Every exec resets the fields, so a dialog run twice does not keep the last entry.
int CMapIconAdd::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CMapIconAdd::OnInitDialog() {
    m_x = 20;
    m_y = 20;
    const MapIconKind* kind = FindMapIconKind(m_command);
    // An unknown command leaves the name empty rather than failing.
    m_name = kind ? kind->shortName : "";
    m_xEdit->setText(QString::number(m_x));
    m_yEdit->setText(QString::number(m_y));
    m_nameEdit->setText(QStr(m_name));
}

void CMapIconAdd::OnOK() {
    // X is checked before Y and the check stops at the first bad field, which is focused and
    // selected for retyping while the dialog stays open.
    for (QLineEdit* edit : {m_xEdit, m_yEdit}) {
        if (ParseDialogInt(edit->text().toStdString())) continue;
        // The class library's own refusal of a field that holds no integer.
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppName), QStr(NotAnIntegerText()), QMessageBox::Ok, this);
        MessageBox::Run(box);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    // Both parses succeeded in the loop above, so dereferencing the optionals here is defined.
    m_x = *ParseDialogInt(m_xEdit->text().toStdString());
    m_y = *ParseDialogInt(m_yEdit->text().toStdString());
    m_name = Cp932(m_nameEdit->text()).value_or(std::string());
    accept();
}
