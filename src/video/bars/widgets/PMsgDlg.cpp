#include "video/bars/widgets/PMsgDlg.h"

#include "app/widgets/QtText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

CPMsgDlg::CPMsgDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QU8("メッセージ"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("static1037"));
    m_label->setMinimumWidth(360);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
}

CPMsgDlg::~CPMsgDlg() {
    if (m_frame) {
        m_frame->setEnabled(true);
        m_frame->raise();
        m_frame->activateWindow();
    }
}

void CPMsgDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("Message"));
    m_label->setText(QStr(m_text));
    m_frame = m_mainWindow;
    if (m_frame) m_frame->setEnabled(false);
    // A window of its own stays usable while its parent is disabled.
    setEnabled(true);
    raise();
}

// The wait ends only when its owner destroys the dialog.
void CPMsgDlg::closeEvent(QCloseEvent* event) { event->ignore(); }
void CPMsgDlg::reject() {}
