#pragma once
// Small controls that several dialogs build alike.

#include <QLineEdit>

#include <string>

class QAbstractItemView;
class QHeaderView;
class QWidget;

// A short edit for a number of a few digits.
QLineEdit* NewNumberEdit(QWidget* parent);

// What a number edit holds, as typed.
inline std::string Typed(const QLineEdit* edit) { return edit->text().toStdString(); }

// Gives the control the focus and selects an edit's text, as a refused field is shown.
void FocusRefused(QWidget* control);

// Widens each column of a list that is narrower than its heading or one of its cells
// needs at the present font; columns are never made narrower.
void WidenColumnsToTexts(QAbstractItemView* view, QHeaderView* header);

// Widens a column that is narrower than a cell holding text would need at the present
// font (the widest text it will show, such as a whole dotted address).
void WidenColumnToText(QAbstractItemView* view, QHeaderView* header, int column, const QString& text);
