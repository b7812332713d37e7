/*
 * Holds the building blocks the camera bars share: colours, the list and its column rules,
 * buttons, drawn status icons, filling and selecting rows, and the wait dialog. MakeBarList stores
 * the indexes of the elided columns as a dynamic property on the list. After each fill, FillBarRow
 * reads that property back to undo any widening of those columns, so the two work as a pair.
 */
#include "video/bars/widgets/BarWidgets.h"

#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/QtText.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVariant>

#include <utility>

namespace {

const QColor kBackground(17, 17, 17);
const char* const kElidedColumns = "elidedColumns";  // the list's columns that never widen to a cell

// A list of whole rows: going to a row (a click, a key, a selection) scrolls it into
// sight up or down, never sideways, so the columns in sight stay there.
class CBarList final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Saves the horizontal position, lets the base class scroll, then restores it, so only the
    // vertical position changes.
    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        const int across = horizontalScrollBar()->value();
        QTreeWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(across);
    }
};

}  // namespace

void SetBarColours(QWidget* bar) {
    // Without autoFillBackground, the palette's Window colour is not painted behind the bar.
    bar->setAutoFillBackground(true);
    QPalette dark = bar->palette();
    dark.setColor(QPalette::Window, kBackground);
    dark.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(dark);
}

QTreeWidget* MakeBarList(QWidget* bar, const QString& objectName, const BarColumn* columns, int count) {
    auto* list = new CBarList(bar);
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setIconSize(QSize(24, 24));
    list->setColumnCount(count);
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << QU8(columns[i].title);
    list->setHeaderLabels(titles);
    QList<int> elided;
    for (int i = 0; i < count; ++i) {
        list->setColumnWidth(i, columns[i].width);
        if (columns[i].elided) elided << i;
    }
    // The elided indexes travel on the list itself, so FillBarRow needs no other state to find
    // them.
    list->setProperty(kElidedColumns, QVariant::fromValue(elided));
    WidenColumnsToTexts(list, list->header());
    list->setMouseTracking(true);  // hot-track
    QPalette colours = list->palette();
    colours.setColor(QPalette::Base, kBackground);
    colours.setColor(QPalette::Text, Qt::white);
    list->setPalette(colours);
    return list;
}

QPushButton* MakeBarButton(QWidget* bar, int id, const char* textUtf8) {
    auto* button = new QPushButton(QU8(textUtf8), bar);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QIcon BarStatusIcon(int status) {
    static QIcon icons[3];
    if (status < 0 || status > 2) status = 0;
    if (icons[status].isNull()) {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colours[3] = {QColor(110, 110, 110), QColor(30, 160, 60), QColor(220, 30, 30)};
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.setBrush(colours[status]);
        p.drawRoundedRect(QRectF(2.5, 6.5, 15, 12), 2, 2);  // the body
        p.drawEllipse(QRectF(6.5, 8.5, 7, 7));             // the lens
        // The trapezoid to the right of the body uses the same pen and fill.
        p.drawPolygon(QPolygonF({QPointF(17.5, 10), QPointF(22.5, 7), QPointF(22.5, 18), QPointF(17.5, 15)}));
        icons[status] = QIcon(pixmap);
    }
    return icons[status];
}

void FillBarRow(QTreeWidget* list, int row, int columns, int image, bool marked,
                const std::function<std::string(int)>& text) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // A row that does not exist is ignored.
    if (!item) return;
    for (int c = 0; c < columns; ++c) item->setText(c, QStr(text(c)));
    item->setIcon(0, BarStatusIcon(image));
    const QBrush colour(marked ? QColor(255, 0, 0) : QColor(Qt::white));
    for (int c = 0; c < columns; ++c) item->setForeground(c, colour);
    QHeaderView* header = list->header();
    // The widths of elided columns are saved before widening and restored after, so a 100-pixel
    // name column stays at 100 whatever the name.
    QList<std::pair<int, int>> kept;  // elided columns and their widths
    for (int c : list->property(kElidedColumns).value<QList<int>>()) kept.append({c, header->sectionSize(c)});
    WidenColumnsToTexts(list, header);
    for (const auto& [c, width] : kept) header->resizeSection(c, width);
}

int SelectedBarRow(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // -1 when nothing is selected; with single selection the first selected item is the only one.
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

void SelectBarRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) return;
    // Clearing first leaves row as the only selected one; an out-of-range row changes nothing.
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
    list->setFocus();
}

QPointer<CPMsgDlg> OpenWaitDialog(QWidget* bar, QPointer<CPMsgDlg> old, const std::string& text,
                                  QWidget* mainWindow) {
    // The old dialog goes before the new one is made, so a bar never shows two. OnInitDialog runs
    // before show, so the text is in place when the dialog appears.
    delete old.data();
    auto* dlg = new CPMsgDlg(bar);
    dlg->m_text = text;
    dlg->m_mainWindow = mainWindow;
    dlg->OnInitDialog();
    dlg->show();
    return dlg;
}

void ShowCameraViewOf(const MainWindowLinks& links) {
    // Switches only when view 0 is not already current and the link is set.
    if (links.selectView && g_Settings.g_nCurrentView != 0) links.selectView(0);
}
