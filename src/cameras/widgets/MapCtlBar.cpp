/*
 * Hosts the map bar: a dark panel with the current map's name, three buttons and a two-column list
 * of maps, filled once from the map data store. Each row keeps its name and picture path as CP932
 * bytes under kBytesRole, and those bytes, not the shown text, are what the bar hands to the map
 * view. New, edit, delete and click all go through the CMapView given to SetMapView. The list
 * changes only after the view reports success, and the bar itself never writes the store.
 */
#include "cameras/widgets/MapCtlBar.h"

#include "app/Settings.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/PlainText.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "cameras/CameraMapData.h"
#include "cameras/MapAddCheck.h"
#include "cameras/widgets/MapAddDlg.h"
#include "cameras/widgets/MapView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

// A QPointer, so it reads as null once the bar is destroyed.
QPointer<CMapCtlBar> theMapCtlBar;

namespace {

const QColor kBackground(0x11, 0x11, 0x11);
// The exact CP932 bytes are kept here so that names and paths come back unchanged, without a round
// trip through QString.
constexpr int kBytesRole = Qt::UserRole;  // the column's CP932 text

}  // namespace

CMapCtlBar::CMapCtlBar(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, kBackground);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    m_group = new QFrame(this);
    m_group->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_picture = new QLabel(this);
    m_picture->setPixmap(ToolbarImages::MapRowIcon().pixmap(24, 24));
    m_caption = new QLabel(QU8("マップ情報"), this);
    m_mapName = AsPlainText(new QLabel(this));
    m_mapName->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_mapName->setObjectName(QStringLiteral("static1106"));
    // mapdata.dat holds icons only: a map without one is not there at the next start.
    m_keptNotice = new QLabel(QU8("マップは、アイコンを1つ以上置くと次回の起動後も残ります。"), this);
    m_keptNotice->setWordWrap(true);
    // Hidden until the first map is added in this session. LayOut gives it room only while it is
    // shown.
    m_keptNotice->hide();

    const std::pair<int, const char*> buttons[] = {
        {kNewMap, "新規マップファイル（図面）を開く"}, {kEditMap, "編集"}, {kDeleteMap, "削除"}};
    for (auto [id, text] : buttons) {
        auto* button = new QPushButton(QU8(text), this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // No focus, so a button click does not take keyboard focus.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons[id] = button;
    }
    connect(m_buttons[kNewMap], &QPushButton::clicked, this, &CMapCtlBar::OnNewMap);
    connect(m_buttons[kEditMap], &QPushButton::clicked, this, &CMapCtlBar::OnEditMap);
    connect(m_buttons[kDeleteMap], &QPushButton::clicked, this, &CMapCtlBar::OnDeleteMap);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1101"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);  // hot-track
    m_list->setIconSize(QSize(24, 24));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QU8("名称"), QU8("パス")});
    m_list->setColumnWidth(kNameColumn, 160);
    m_list->setColumnWidth(kPathColumn, 200);
    QPalette listColours = m_list->palette();
    listColours.setColor(QPalette::Base, kBackground);
    listColours.setColor(QPalette::Text, Qt::white);
    m_list->setPalette(listColours);
    // Only clicks select a map in the view. Moving the selection with the keys updates neither the
    // name field nor the view.
    connect(m_list, &QTreeWidget::itemClicked, this, &CMapCtlBar::OnClickList);
    // A double click edits the clicked row, which its first click has already selected.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CMapCtlBar::OnEditMap);

    OnInitDialog();
}

CMapCtlBar::~CMapCtlBar() = default;

QPushButton* CMapCtlBar::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CMapCtlBar::OnInitDialog() {
    // The map view lists the same records; the file is read (and a damaged file told)
    // by whichever of the two comes first. The bar never saves them.
    theCameraMapData->LoadOnce();
    std::vector<CMapData> records;
    theCameraMapData->GetData(records);
    for (const MapListRow& row : MapListRows(records)) {
        AppendRow(row.name, row.picturePath);
        // Only the first row's name is shown, and no row is selected at start.
        if (m_list->topLevelItemCount() == 1) m_mapName->setText(QStr(row.name));
    }
}

void CMapCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void CMapCtlBar::LayOut() {
    const int w = width(), h = height();
    m_group->setGeometry(8, 12, w - 16, h - 30);
    // The notice, once shown, takes the foot of the list's place.
    const int notice = !m_keptNotice->isHidden() ? m_keptNotice->heightForWidth(w - 36) + 4 : 0;
    // For example, a notice 32 pixels high makes notice 36. The list then ends at h - 66 instead
    // of h - 30, and the notice fills h - 62 to h - 30.
    m_list->setGeometry(18, 124, w - 36, h - 154 - notice);
    m_keptNotice->setGeometry(18, h - 30 - notice + 4, w - 36, std::max(notice - 4, 0));
    m_picture->setGeometry(18, 22, 24, 24);
    m_caption->setGeometry(48, 24, w - 66, 20);
    m_mapName->setGeometry(18, 48, w - 36, 20);
    // The new-map button may be wider than the other two, up to w - 20, and is centred.
    const int newMapWidth = FitToText(Button(kNewMap), w - 36, w - 20);
    Button(kNewMap)->setGeometry((w - newMapWidth) / 2, 72, newMapWidth, 22);
    Button(kEditMap)->setGeometry(18, 98, (w - 40) / 2, 22);
    Button(kDeleteMap)->setGeometry(22 + (w - 40) / 2, 98, (w - 40) / 2, 22);
}

int CMapCtlBar::FitToText(QPushButton* button, int width, int widest) {
    // The bar's width is fixed: a text wider than the group's inside gets a smaller font.
    button->setFont(QFont());
    // Each call starts from the default font, so a wider bar gets the full size back.
    QFont font = button->font();
    // Shrinks the font by one pixel or half a point per step, until the hint fits in widest or the
    // font reaches 8 pixels or 6 points.
    while (button->sizeHint().width() > widest && (font.pixelSize() > 8 || font.pointSizeF() > 6)) {
        if (font.pixelSize() > 0) font.setPixelSize(font.pixelSize() - 1);
        else font.setPointSizeF(font.pointSizeF() - 0.5);
        button->setFont(font);
    }
    // For example, in a bar 264 wide, a 150-pixel hint gives 228 (w - 36). A hint still too wide
    // at the smallest font gives 244.
    return std::clamp(button->sizeHint().width(), width, widest);
}

void CMapCtlBar::SetRow(int row, const std::string& name, const std::string& picturePath) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A row past the end is ignored.
    if (!item) return;
    item->setText(kNameColumn, QStr(name));
    item->setText(kPathColumn, QStr(picturePath));
    // RowName and OnEditMap read these bytes back, not the shown text.
    item->setData(kNameColumn, kBytesRole, QByteArray::fromStdString(name));
    item->setData(kPathColumn, kBytesRole, QByteArray::fromStdString(picturePath));
}

void CMapCtlBar::AppendRow(const std::string& name, const std::string& picturePath) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setIcon(kNameColumn, ToolbarImages::MapRowIcon());
    for (int c : {kNameColumn, kPathColumn}) item->setForeground(c, QColor(Qt::white));
    // The new item is the last row, and SetRow finds it by that index.
    SetRow(m_list->indexOfTopLevelItem(item), name, picturePath);
}

std::string CMapCtlBar::RowName(int row) const {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A missing row gives an empty name.
    return item ? item->data(kNameColumn, kBytesRole).toByteArray().toStdString() : std::string();
}

std::vector<std::string> CMapCtlBar::RowNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) names.push_back(RowName(row));
    return names;
}

int CMapCtlBar::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Single selection means at most one selected item.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CMapCtlBar::SetMapView(CMapView* view) { m_mapView = view; }

CMapView* CMapCtlBar::MapView() const { return m_mapView; }

void CMapCtlBar::ShowMapView() {
    if (!m_links.selectView) return;
    // Without a selectView link, the view is not repainted either.
    if (g_Settings.g_nCurrentView != 2) m_links.selectView(2);
    if (CMapView* view = MapView()) view->viewport()->update();
}

void CMapCtlBar::OnNewMap() {
    // The rows' names go to the dialog so it can refuse a name another row has; -1 marks a new
    // map.
    CMapAddDlg dialog(RowNames(), -1, window());
    if (dialog.exec() == QDialog::Accepted) {
        CMapView* view = MapView();
        // A failure adds no row, and the early return also skips ShowMapView.
        if (!view || view->AddMap(dialog.m_name, dialog.m_picturePath) < 0) {
            MessageBox::Error(this, Mb("マップデータの登録に失敗しました。"));
            return;
        }
        // The row is appended only after the view has taken the map.
        view->SaveMapData();
        AppendRow(dialog.m_name, dialog.m_picturePath);
        m_mapName->setText(QStr(dialog.m_name));
        // The notice is shown once and then stays; LayOut shrinks the list to make room.
        if (m_keptNotice->isHidden()) {
            m_keptNotice->show();
            LayOut();
        }
    }
    // This also runs after a cancel.
    ShowMapView();
}

void CMapCtlBar::OnEditMap() {
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox::Error(this, Mb("編集するマップデータを選択してください。"));
        return;
    }
    const std::string oldName = RowName(row);
    // The edited row is passed so that the dialog does not refuse the map's own name.
    CMapAddDlg dialog(RowNames(), row, window());
    dialog.m_name = oldName;
    // The path comes from the stored bytes, like the name, so the dialog starts from exactly what
    // the row holds.
    dialog.m_picturePath = m_list->topLevelItem(row)->data(kPathColumn, kBytesRole).toByteArray().toStdString();
    if (dialog.exec() == QDialog::Accepted) {
        CMapView* view = MapView();
        // Any non-zero result, or no view at all, leaves the row unchanged and skips ShowMapView.
        if (!view || view->UpdateMap(oldName, dialog.m_name, dialog.m_picturePath) != 0) {
            MessageBox::Error(this, Mb("編集するマップデータが見つかりませんでした。"));
            return;
        }
        SetRow(row, dialog.m_name, dialog.m_picturePath);
        m_mapName->setText(QStr(dialog.m_name));
    }
    ShowMapView();
}

void CMapCtlBar::OnDeleteMap() {
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox::Error(this, Mb("削除するマップデータを選択してください。"));
        return;
    }
    if (MessageBox::Show(this, Mb("選択されているマップデータ削除します。よろしいですか？"), QMessageBox::Information,
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const std::string name = RowName(row);
    CMapView* view = MapView();
    // The row goes only with its map, so that a map left in the file is not hidden.
    if (!view || view->RemoveMap(name) != 0) {
        MessageBox::Error(this, Mb("削除するマップデータが見つかりません"));
    } else {
        delete m_list->takeTopLevelItem(row);
        // The name field is cleared whichever map it was showing.
        m_mapName->clear();
    }
    // The view is repainted even after a failure, but the main window's view is not switched.
    if (view) view->viewport()->update();
}

void CMapCtlBar::OnClickList() {
    const int row = SelectedRow();
    if (row < 0) return;
    const std::string name = RowName(row);
    m_mapName->setText(QStr(name));
    CMapView* view = MapView();
    // The name field already shows the clicked name, even when the view has no map of that name.
    if (!view || view->SelectMap(name) != 0) MessageBox::Error(this, Mb("選択されたマップデータが見つかりませんでした"));
    if (view) view->viewport()->update();
}
