/*
 * Builds the display options page: checkboxes for the title bar figures, automatic connection,
 * marks and scrolling, an edit for the scroll interval, and a box for the months that logs are
 * kept. OnInitDialog loads the controls from g_Settings and then applies the scroll rule, which
 * keeps the interval edit enabled only while scrolling is checked. SaveSettings passes the state
 * of every control to SaveOptionOp, and the interval edit is the only control that a refusal can
 * point to.
 */
#include "app/widgets/OptionOPDlg.h"

#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

COptionOPDlg::COptionOPDlg(QWidget* parent) : COptionPage(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* figures = new QGroupBox(QU8("タイトルバー表示"), this);
    auto* fg = new QGridLayout(figures);
    m_cpu = new QCheckBox(QU8("表示する"), figures);
    m_hdd = new QCheckBox(QU8("表示する"), figures);
    fg->addWidget(new QLabel(QU8("CPU使用率"), figures), 0, 0);
    fg->addWidget(m_cpu, 0, 1);
    fg->addWidget(new QLabel(QU8("HDD使用率"), figures), 1, 0);
    fg->addWidget(m_hdd, 1, 1);
    fg->setColumnStretch(2, 1);
    layout->addWidget(figures);

    m_autoConnect = new QCheckBox(QU8("起動時に自動接続を行う"), this);
    m_marks = new QCheckBox(QU8("録画・動体検知情報を画面に表示する"), this);
    layout->addWidget(m_autoConnect);
    layout->addWidget(m_marks);

    auto* scroll = new QGroupBox(QU8("スクロール表示"), this);
    auto* sg = new QGridLayout(scroll);
    m_scroll = new QCheckBox(QU8("カメラ接続数が画面数を超えていた場合、スクロール表示を行う"), scroll);
    m_interval = NewNumberEdit(scroll);
    // The scroll checkbox spans all four columns above the interval row.
    sg->addWidget(m_scroll, 0, 0, 1, 4);
    sg->addWidget(new QLabel(QU8("スクロール間隔"), scroll), 1, 0);
    sg->addWidget(m_interval, 1, 1);
    sg->addWidget(new QLabel(QU8("秒"), scroll), 1, 2);
    sg->setColumnStretch(3, 1);
    layout->addWidget(scroll);
    connect(m_scroll, &QCheckBox::toggled, this, &COptionOPDlg::OnCheckScroll);

    auto* logs = new QHBoxLayout;
    m_months = new QComboBox(this);
    // Item i-1 shows i months, so index 0 stands for one month and index 11 for twelve.
    for (int i = 1; i <= 12; ++i) m_months->addItem(QString::number(i));
    logs->addWidget(new QLabel(QU8("ログ保存期間"), this));
    logs->addWidget(m_months);
    logs->addWidget(new QLabel(QU8("ヶ月"), this));
    logs->addStretch();
    layout->addLayout(logs);
    layout->addStretch();
}

void COptionOPDlg::OnInitDialog() {
    const SettingsState& s = g_Settings;
    m_cpu->setChecked(s.DCPURATE != 0);
    m_hdd->setChecked(s.DHDDRATE != 0);
    m_autoConnect->setChecked(s.AUTOCONNECT != 0);
    // Only bit 0 of EVFLAG is shown on this page.
    m_marks->setChecked((s.EVFLAG & 1) != 0);
    m_scroll->setChecked(s.SCROLLVIEW != 0);
    m_interval->setText(QStr(OptionNumberText(s.SCROLLVIEWTIME)));
    m_months->setCurrentIndex(LogMonthIndex(s.LSMONTH));
    // setChecked emits toggled only when the state changes, so this call sets the edit's enabled
    // state even when the box already held the loaded value.
    OnCheckScroll();
}

void COptionOPDlg::OnCheckScroll() { m_interval->setEnabled(m_scroll->isChecked()); }

std::optional<OptionRefusal> COptionOPDlg::SaveSettings() {
    OptionOpInput in;
    in.cpu = m_cpu->isChecked();
    in.hdd = m_hdd->isChecked();
    in.autoConnect = m_autoConnect->isChecked();
    in.marks = m_marks->isChecked();
    in.scroll = m_scroll->isChecked();
    in.scrollInterval = Typed(m_interval);
    // The index of the selected item is passed, not the month count it shows.
    in.logMonthIndex = m_months->currentIndex();
    return SaveOptionOp(in, g_Settings);
}

QWidget* COptionOPDlg::ControlOf(OptionField field) const {
    // The scroll interval is the only field on this page that can be refused.
    return field == OptionField::ScrollInterval ? m_interval : nullptr;
}
