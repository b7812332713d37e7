#pragma once
// Small controls that several dialogs build alike.

#include <QLineEdit>

#include <string>

class QWidget;

// A short edit for a number of a few digits.
QLineEdit* NewNumberEdit(QWidget* parent);

// What a number edit holds, as typed.
inline std::string Typed(const QLineEdit* edit) { return edit->text().toStdString(); }

// Gives the control the focus and selects an edit's text, as a refused field is shown.
void FocusRefused(QWidget* control);
