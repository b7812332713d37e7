/*
 * Shows the listed rows as a flat table of three columns. SetRows swaps the whole vector inside a
 * model reset, so attached views drop their old indexes and rows.
 */
#include "video/recording/widgets/RecListModel.h"

#include "app/widgets/QtText.h"

CRecListModel::CRecListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CRecListModel::SetRows(std::vector<RecordingRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CRecListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// A valid parent means a child of a row, which has no rows or columns; only the top level is a
// table.
int CRecListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant CRecListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const RecordingRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // The file icon shows only in the date column.
    if (role == Qt::DecorationRole && index.column() == 0) return m_icon;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        // The date text is built from the row's fields on each request, not stored.
        case 0: return QStr(RecordingList::HourText(row.year, row.month, row.day, row.hourOfDay));
        case 1: return QStr(row.fileName);
        case 2: return QStr(row.path);
    }
    return {};
}

QVariant CRecListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[3] = {"録画日時", "ファイル名", "パス"};
    return section >= 0 && section < 3 ? QU8(kTitles[section]) : QVariant();
}
