/*
 * Shows the event list in a table fed by a CEventDispFeed, which this dialog installs as the event
 * window. Any thread adds rows to the feed. The feed's wake callback queues ShowNewRows on the
 * dialog's thread, and that method drains the feed into the table. Closing only hides the window,
 * so the feed stays installed and keeps collecting rows. Destruction uninstalls the feed only
 * while it is still the installed one, then closes it and removes the wake callback.
 */
#include "events/widgets/EventDispDlg.h"

#include "app/widgets/QtText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The label text and background colour of one event kind's picture.
struct KindLook {
    const char* text;
    QColor background;
};
// The table is indexed by kind from 0 to 4. The two "Rec" entries differ only in colour.
const KindLook kKinds[5] = {{"Up", QColor(0, 160, 0)},
                            {"Down", QColor(210, 0, 0)},
                            {"Motion", QColor(0, 70, 220)},
                            {"Rec", QColor(0, 160, 0)},
                            {"Rec", QColor(210, 0, 0)}};

}  // namespace

// Each kind's picture is drawn on first use and kept in the static array for later rows. A kind
// outside 0 to 4 gets an empty pixmap.
QPixmap CEventDispDlg::KindPicture(int kind) {
    static QPixmap pictures[5];
    if (kind < 0 || kind > 4) return {};
    QPixmap& p = pictures[kind];
    if (p.isNull()) {
        p = QPixmap(96, 19);
        p.fill(kKinds[kind].background);
        QPainter painter(&p);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(p.rect(), Qt::AlignCenter, QString::fromLatin1(kKinds[kind].text));
    }
    return p;
}

CEventDispDlg::CEventDispDlg(QWidget* parent) : QDialog(parent), m_feed(std::make_shared<CEventDispFeed>()) {
    setWindowTitle(QU8("イベントリスト"));
    setSizeGripEnabled(true);
    m_frame = new QGroupBox(QU8("イベントリスト"), this);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_list->setHorizontalHeaderLabels({QU8("イベント"), QU8("日時"), QU8("カメラ名"), QU8("メッセージ")});
    const int widths[4] = {120, 120, 120, 500};
    for (int c = 0; c < 4; ++c) m_list->setColumnWidth(c, widths[c]);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the camera header is centred; every other header keeps the left alignment set just
    // above.
    m_list->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);  // the camera column is centred
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    // The icon size matches the 96 by 19 pictures, so the pictures are shown unscaled.
    m_list->setIconSize(QSize(96, 19));
    m_close = new QPushButton(QU8("閉じる"), this);
    m_clear = new QPushButton(QU8("クリア"), this);
    m_topMost = new QCheckBox(QU8("常に前面表示"), this);
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, &CEventDispDlg::OnClear);
    connect(m_topMost, &QCheckBox::toggled, this, &CEventDispDlg::OnTopMost);
    resize(820, 360);

    // Rows that arrive from other threads are shown on this one.
    QPointer<CEventDispDlg> self(this);
    // The QPointer makes a queued call that arrives after the dialog is gone do nothing.
    m_feed->SetWake([self] {
        QMetaObject::invokeMethod(
            self.data(), [self] {
                if (self) self->ShowNewRows();
            },
            Qt::QueuedConnection);
    });
    // The feed is marked open before it is installed, so events that come right after installation
    // are kept.
    m_feed->SetOpen(true);
    InstallEventWindow(m_feed);
}

CEventDispDlg::~CEventDispDlg() {
    // The comparison leaves alone a feed that some other owner installed since this one.
    if (EventWindow() == m_feed) InstallEventWindow(nullptr);
    // After the feed is closed and its wake callback removed, nothing posts to this dialog any
    // more.
    m_feed->SetOpen(false);
    m_feed->SetWake(nullptr);
}

void CEventDispDlg::AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) {
    // This can be called on any thread; the row appears when ShowNewRows runs.
    m_feed->AddEvent(kind, cameraType, cameraName, text);
}

void CEventDispDlg::ShowNewRows() {
    // TakeRows drains the feed, so each row is appended to the table only once.
    const std::vector<CEventDispFeed::Row> rows = m_feed->TakeRows();
    for (const CEventDispFeed::Row& r : rows) {
        const int at = m_list->rowCount();
        m_list->insertRow(at);
        auto* kind = new QTableWidgetItem;
        // A kind outside 0 to 4 gets an event cell with no picture.
        if (r.kind >= 0 && r.kind <= 4) kind->setIcon(QIcon(KindPicture(r.kind)));
        m_list->setItem(at, 0, kind);
        m_list->setItem(at, 1, new QTableWidgetItem(QStr(r.time)));
        auto* camera = new QTableWidgetItem(QStr(r.cameraName));
        camera->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(at, 2, camera);
        m_list->setItem(at, 3, new QTableWidgetItem(QStr(r.text)));
    }
    // The list scrolls only when rows were added, so an empty wake leaves the operator's scroll
    // position alone.
    if (!rows.empty()) m_list->scrollToBottom();
}

// Only the table is emptied. Rows already taken from the feed are gone, and new ones still arrive.
void CEventDispDlg::OnClear() { m_list->setRowCount(0); }

void CEventDispDlg::OnTopMost() {
    const bool wasVisible = isVisible();
    // Changing a window flag hides a visible window, so the window is shown again afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, m_topMost->isChecked());
    if (wasVisible) show();
}

void CEventDispDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int cx = width(), cy = height();
    // The layout is fixed in pixels. At the initial 820 by 360, the frame is 800 by 316, the list
    // is 780 by 286, and the close button sits at 720, 332.
    m_frame->setGeometry(10, 10, cx - 20, cy - 44);
    m_list->setGeometry(20, 30, cx - 40, cy - 74);
    m_close->setGeometry(cx - 100, cy - 28, 90, 22);
    m_clear->setGeometry(cx - 200, cy - 28, 90, 22);
    m_topMost->setGeometry(20, cy - 28, 150, 22);
}

// Closing hides the window; the rows stay and new ones keep coming.
void CEventDispDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog alive, so its feed stays installed.
    event->ignore();
    hide();
}

// Esc clears the list, as the clear button does.
void CEventDispDlg::reject() { OnClear(); }
