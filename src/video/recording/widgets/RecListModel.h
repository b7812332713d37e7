#pragma once
// The rows of the recorded data list for its table: "録画日時", "ファイル名", "パス".
// Texts are made when the view asks for them, so that a long list shows at once.

#include "video/recording/RecordingList.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

class CRecListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CRecListModel(QObject* parent = nullptr);

    void SetRows(std::vector<RecordingRow> rows);
    const std::vector<RecordingRow>& Rows() const { return m_rows; }
    void SetIcon(const QIcon& icon) { m_icon = icon; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<RecordingRow> m_rows;
    QIcon m_icon;
};
