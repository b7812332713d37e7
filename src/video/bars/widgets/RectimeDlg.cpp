/*
 * Edits one recording schedule entry, which can be a set of weekdays, a start and end time, or
 * both. exec first copies m_data into the controls. OnOK gathers the checks, a weekday bit mask
 * and the four time texts, unparsed, into a RectimeInput. CheckRectime checks and converts them
 * into a copy of m_data. Only when no refusal text comes back is the copy stored and the dialog
 * accepted, so a cancelled or refused dialog leaves m_data unchanged.
 */
#include "video/bars/widgets/RectimeDlg.h"

#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Sunday comes first, so index d is also bit d of the weekday mask; 月 is bit 1, value 2.
const char* const kDays[7] = {"日", "月", "火", "水", "木", "金", "土"};
}  // namespace

CRectimeDlg::CRectimeDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("RecTime Setting"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QU8("録画曜日・時間の設定"), this));

    auto* days = new QGroupBox(this);
    auto* dayRow = new QVBoxLayout(days);
    m_weekdayCheck = new QCheckBox(QU8("曜日を指定する"), days);
    dayRow->addWidget(m_weekdayCheck);
    auto* boxes = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(QU8(kDays[d]), days);
        boxes->addWidget(m_days[d]);
    }
    dayRow->addLayout(boxes);
    layout->addWidget(days);

    auto* times = new QGroupBox(this);
    auto* timeGrid = new QGridLayout(times);
    m_timeCheck = new QCheckBox(QU8("時間を指定する"), times);
    timeGrid->addWidget(m_timeCheck, 0, 0, 1, 5);
    for (int i = 0; i < 4; ++i) {
        m_times[i] = new QLineEdit(times);
        // The text goes to CheckRectime as typed, and the parsing and range checks happen there.
        m_times[i]->setMaxLength(10);
        m_times[i]->setFixedWidth(m_times[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);
    }
    timeGrid->addWidget(new QLabel(QU8("開始"), times), 1, 0);
    timeGrid->addWidget(m_times[0], 1, 1);
    timeGrid->addWidget(new QLabel(QU8("時"), times), 1, 2);
    timeGrid->addWidget(m_times[1], 1, 3);
    timeGrid->addWidget(new QLabel(QU8("分"), times), 1, 4);
    timeGrid->addWidget(new QLabel(QU8("終了"), times), 2, 0);
    timeGrid->addWidget(m_times[2], 2, 1);
    timeGrid->addWidget(new QLabel(QU8("時"), times), 2, 2);
    timeGrid->addWidget(m_times[3], 2, 3);
    timeGrid->addWidget(new QLabel(QU8("分"), times), 2, 4);
    layout->addWidget(times);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("終了"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRectimeDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Loading the controls here means m_data set after construction, as OnEditSchedule does, is what
// the dialog shows.
int CRectimeDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CRectimeDlg::OnInitDialog() {
    m_weekdayCheck->setChecked(m_data.weekdayRule == 1);
    // Box d follows bit d; for example, weekdays 62 (bits 1 to 5) checks 月 through 金.
    for (int d = 0; d < 7; ++d) m_days[d]->setChecked((m_data.weekdays >> d) & 1);
    m_timeCheck->setChecked(m_data.timeRule == 1);
    const int values[4] = {m_data.startHour, m_data.startMinute, m_data.endHour, m_data.endMinute};
    for (int i = 0; i < 4; ++i) m_times[i]->setText(QString::number(static_cast<unsigned>(values[i])));
}

void CRectimeDlg::OnOK() {
    RectimeInput in;
    in.weekdayCheck = m_weekdayCheck->isChecked();
    for (int d = 0; d < 7; ++d)
        if (m_days[d]->isChecked()) in.dayBoxes |= 1 << d;
    in.timeCheck = m_timeCheck->isChecked();
    in.startHour = m_times[0]->text().toStdString();
    in.startMinute = m_times[1]->text().toStdString();
    in.endHour = m_times[2]->text().toStdString();
    in.endMinute = m_times[3]->text().toStdString();
    // Checking into a copy keeps m_data untouched when OK is refused; the dialog then stays open
    // with the error shown.
    RectimeData data = m_data;
    const std::string refusal = CheckRectime(in, data);
    if (!refusal.empty()) {
        MessageBox::Error(this, refusal);
        return;
    }
    m_data = data;
    accept();
}
