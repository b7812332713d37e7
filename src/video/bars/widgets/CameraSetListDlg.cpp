/*
 * Fills a read-only table with one row per network camera, then one row per analog or USB camera,
 * taking the cell texts from CameraSetRows. The first cell of each row carries an icon drawn in
 * code. InstallTarget hooks a function into g_FrameTargets that builds the dialog over the bars'
 * lists and runs it modally; RemoveTarget unhooks it. resizeEvent places the table and the OK
 * button by hand.
 */
#include "video/bars/widgets/CameraSetListDlg.h"

#include "app/widgets/DialogControls.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "cameras/BarLists.h"
#include "cameras/Camera.h"
#include "cameras/CameraSetRows.h"
#include "cameras/NCamera.h"
#include "video/bars/CameraCtlBarCore.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>

namespace {

struct Column {
    const char* heading;
    int width;
};
// One heading and starting width per column, in the order of CameraSetRows' cells; the array
// length is tied to CameraSetRows::kColumns. WidenColumnsToTexts may widen the columns later.
const Column kColumns[CameraSetRows::kColumns] = {
    {"カメラ", 100},          {"名称", 160},       {"機種/デバイス", 180}, {"IPアドレス", 100},
    {"ポート", 60},           {"ユーザ名", 80},    {"パスワード", 80},     {"解像度", 100},
    {"表示FPS", 60},          {"録画FPS", 60},     {"録画モード", 80},     {"保存開始時間", 80},
    {"保存終了時間", 80},     {"感度", 60},        {"録画日時", 160},      {"ホームディレクトリ", 200},
    {"ミラーディレクトリ", 200}, {"表示画面", 80},
};

// Image 0, a network camera; image 1, an analog or USB camera.
QIcon DrawCameraIcon(int image) {
    // The 24×24 size matches the table's icon size. The transparent fill leaves only the drawn
    // shapes visible.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // A network camera gets a blue body with a cable line and a dot. Any other image gets an
    // orange body with a four-sided shape on its right.
    p.setBrush(image == CameraSetRows::kNetworkImage ? QColor(40, 110, 200) : QColor(200, 130, 30));
    p.drawRoundedRect(QRectF(2.5, 6.5, 15, 12), 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.5, 8.5, 7, 7));
    if (image == CameraSetRows::kNetworkImage) {
        p.drawLine(QPointF(19, 12), QPointF(22, 12));  // the cable
        p.drawEllipse(QRectF(19.5, 15.5, 3, 3));
    } else {
        p.drawPolygon(QPolygonF({QPointF(17.5, 10), QPointF(22.5, 7), QPointF(22.5, 18), QPointF(17.5, 15)}));
    }
    return QIcon(pixmap);
}

QIcon CameraIcon(int image) {
    // The static array is drawn once, on the first call. Any image value other than kAnalogImage
    // gets the network icon.
    static const QIcon icons[2] = {DrawCameraIcon(CameraSetRows::kNetworkImage), DrawCameraIcon(CameraSetRows::kAnalogImage)};
    return icons[image == CameraSetRows::kAnalogImage ? 1 : 0];
}

}  // namespace

void CCameraSetListDlg::InstallTarget() {
    g_FrameTargets.cameraSetListDlg = [](QWidget* parent) {
        // noModels is static so the reference stays valid when the core does not exist. In that
        // case NetworkRow gets an empty model list.
        static const std::vector<CCgi> noModels;
        const std::vector<CCgi>& models = theCameraCtlBarCore.Exists() ? theCameraCtlBarCore->Models() : noModels;
        // The dialog is modal, and exec returns only after OK or the window is closed.
        CCameraSetListDlg dlg(BarLists::NetworkCameras(), BarLists::AnalogCameras(), models, parent);
        dlg.exec();
    };
}

void CCameraSetListDlg::RemoveTarget() { g_FrameTargets.cameraSetListDlg = nullptr; }

CCameraSetListDlg::CCameraSetListDlg(const std::vector<CNCamera>& network, const std::vector<CCamera>& analog,
                                     const std::vector<CCgi>& models, QWidget* parent)
    : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setSizeGripEnabled(true);
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog(network, analog, models);
    // This is only the starting size. resizeEvent derives the table and button geometry from the
    // window size.
    resize(1000, 420);
}

void CCameraSetListDlg::OnInitDialog(const std::vector<CNCamera>& network, const std::vector<CCamera>& analog,
                                     const std::vector<CCgi>& models) {
    setWindowTitle(QU8("カメラ設定一覧"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);  // header drag-and-drop
    m_list->verticalHeader()->hide();
    m_list->setIconSize(QSize(24, 24));
    m_list->setColumnCount(CameraSetRows::kColumns);
    QStringList headings;
    for (const Column& c : kColumns) headings << QU8(c.heading);
    m_list->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < CameraSetRows::kColumns; ++c) m_list->setColumnWidth(c, kColumns[c].width);

    // Each call appends one row at the end and makes a new item for every cell.
    auto append = [this](const CameraSetRows::Row& cells, int image) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        for (int c = 0; c < CameraSetRows::kColumns; ++c)
            m_list->setItem(row, c, new QTableWidgetItem(QStr(cells[static_cast<std::size_t>(c)])));
        m_list->item(row, 0)->setIcon(CameraIcon(image));
    };
    for (const CNCamera& camera : network) append(CameraSetRows::NetworkRow(camera, models), CameraSetRows::kNetworkImage);
    for (const CCamera& camera : analog) append(CameraSetRows::AnalogRow(camera), CameraSetRows::kAnalogImage);
    // Runs after all rows exist, so widening takes every cell text into account.
    WidenColumnsToTexts(m_list, m_list->horizontalHeader());
}

void CCameraSetListDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The table keeps a 4 px margin and leaves 40 px below it, and OK sits 4 px from the right
    // edge. For example, at 1000×420 the table is 992×380 at (4,4) and OK is at (916,390).
    const int w = width(), h = height();
    m_list->setGeometry(4, 4, w - 8, h - 40);
    m_ok->setGeometry(w - 84, h - 30, 80, 24);
}
