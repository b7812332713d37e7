/*
 * Small helpers for dialog controls: a number field sized for seven digits, focus returned to a
 * control whose value was refused, and list columns widened to fit their texts.
 */
#include "ui/common/DialogControls.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <algorithm>

QLineEdit* NewNumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Seven zeros in the field's font, plus 12 pixels of margin.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return edit;
}

void FocusRefused(QWidget* control) {
    if (!control) return;
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

void WidenColumnsToTexts(QAbstractItemView* view, QHeaderView* header) {
    for (int c = 0; c < header->count(); ++c) {
        // The larger of the header's and the contents' hints; columns only grow, and a wider
        // column keeps its width.
        const int need = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
        if (header->sectionSize(c) < need) header->resizeSection(c, need);
    }
}
