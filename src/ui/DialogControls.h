#pragma once
// Small controls that several dialogs build alike.

#include <QLineEdit>

#include <functional>

#include <string>

class QButtonGroup;
class QRadioButton;
class QWidget;

// A short edit for a number of a few digits.
QLineEdit* NewNumberEdit(QWidget* parent);

// What a number edit holds, as typed.
inline std::string Typed(const QLineEdit* edit) { return edit->text().toStdString(); }

// Gives the control the focus and selects an edit's text, as a refused field is shown.
void FocusRefused(QWidget* control);

// The three recording-mode radios "録画しない", "常時録画", "動体検知録画" in one group;
// changed() runs when one of them is switched on.
void NewRecordModeRadios(QWidget* parent, QRadioButton* (&radios)[3], const std::function<void()>& changed);
// The mode of the checked radio, -1 when none is checked.
int CheckedMode(QRadioButton* const (&radios)[3]);
