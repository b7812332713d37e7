#pragma once
// The nine labelled fields of a camera model (name, stream path, up, down, left, right,
// home, zoom up, zoom down) with the direction symbols beside them as a key, as both
// camera-model dialogs show them.

#include "cameras/CgiDlgCheck.h"

#include <QWidget>

#include <array>
#include <optional>
#include <string>

class QLineEdit;

class CCgiFieldsPanel : public QWidget {
    Q_OBJECT
public:
    CCgiFieldsPanel(bool readOnly, QWidget* parent = nullptr);

    QLineEdit* Edit(int field) const { return m_edits[static_cast<std::size_t>(field)]; }
    void SetData(const CgiDlgData& data);
    void Clear();
    // The fields as typed, nullopt where CP932 cannot hold the text.
    std::array<std::optional<std::string>, CgiDlgData::kFieldCount> Typed() const;

private:
    std::array<QLineEdit*, CgiDlgData::kFieldCount> m_edits{};
};
