/*
 * Lays out one grid row per model field: a label, a line edit, and for every field but the name a
 * symbol button that serves only as a key. readOnly lets the model list show a model without
 * allowing edits. SetData and Clear fill or empty the edits; Typed reads them back through Cp932.
 */
#include "video/bars/widgets/CgiFieldsPanel.h"

#include "app/widgets/QtText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Control ids of the edit fields, and the symbol shown beside each (none for the name).
const int kEditIds[CgiDlgData::kFieldCount] = {1016, 1076, 1065, 1066, 1067, 1068, 1069, 1070, 1071};
// Index 0 is the name, which has no symbol, so its row gets no button.
const char* const kSymbols[CgiDlgData::kFieldCount] = {nullptr, "■", "↑", "↓", "←", "→", "○", "▲", "▼"};

}  // namespace

CCgiFieldsPanel::CCgiFieldsPanel(bool readOnly, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) {
        grid->addWidget(new QLabel(QU8(CgiDlgData::Label(i)), this), i, 0);
        auto* edit = new QLineEdit(this);
        // Object names are built from kEditIds; field 0, for example, becomes "edit1016".
        edit->setObjectName(QStringLiteral("edit%1").arg(kEditIds[i]));
        edit->setReadOnly(readOnly);
        edit->setMinimumWidth(360);
        grid->addWidget(edit, i, 1);
        m_edits[static_cast<std::size_t>(i)] = edit;
        if (kSymbols[i]) {
            // A key to the field, as on the camera bar; it runs nothing.
            auto* symbol = new QPushButton(QU8(kSymbols[i]), this);
            symbol->setFocusPolicy(Qt::NoFocus);
            symbol->setFixedSize(28, 24);
            grid->addWidget(symbol, i, 2);
        }
    }
    // Only the edit column grows when the panel widens.
    grid->setColumnStretch(1, 1);
}

void CCgiFieldsPanel::SetData(const CgiDlgData& data) {
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) Edit(i)->setText(QStr(data.fields[static_cast<std::size_t>(i)]));
}

void CCgiFieldsPanel::Clear() {
    for (QLineEdit* edit : m_edits) edit->clear();
}

std::array<std::optional<std::string>, CgiDlgData::kFieldCount> CCgiFieldsPanel::Typed() const {
    std::array<std::optional<std::string>, CgiDlgData::kFieldCount> typed;
    // Cp932's result is stored as it is, so text the code page cannot hold is left as nullopt for
    // CheckCgiDlg to refuse.
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) typed[static_cast<std::size_t>(i)] = Cp932(Edit(i)->text());
    return typed;
}
