/*
 * Helpers that size and focus Qt controls for the dialogs; none of them keeps state.
 */
#include "app/widgets/DialogControls.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

QLineEdit* NewNumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The width of seven zeros at the edit's font, plus 12 pixels.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return edit;
}

void FocusRefused(QWidget* control) {
    if (!control) return;
    control->setFocus();
    // Selecting the whole text makes the next keystroke replace the refused value.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

void WidenColumnsToTexts(QAbstractItemView* view, QHeaderView* header) {
    for (int c = 0; c < header->count(); ++c) {
        // Takes the larger of the heading's size hint and the cells' size hint.
        const int need = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
        if (header->sectionSize(c) < need) header->resizeSection(c, need);
    }
}

void WidenColumnToText(QAbstractItemView* view, QHeaderView* header, int column, const QString& text) {
    // An item's text keeps the style's focus margin and one pixel on either side.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a focus margin of 2, each side adds 3, so an 80-pixel text needs 86.
    const int need = view->fontMetrics().horizontalAdvance(text) + 2 * margin;
    if (header->sectionSize(column) < need) header->resizeSection(column, need);
}
