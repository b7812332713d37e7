#pragma once
// The program's message boxes, all captioned with the window title and kept above
// every other window while they are open.

#include "app/UserNotices.h"

#include <QMessageBox>
#include <string>

namespace MessageBox {

// Shows a modal box with CP932 text; returns the button pressed.
QMessageBox::StandardButton Show(QWidget* parent, const std::string& cp932Text,
                                 QMessageBox::Icon icon = QMessageBox::Information,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Runs a box made elsewhere (with a caption of its own) above every window, as Show does.
QMessageBox::StandardButton Run(QMessageBox& box);

inline void Error(QWidget* parent, const std::string& cp932Text) { Show(parent, cp932Text, QMessageBox::Critical); }

// Makes the box at least as wide as a window manager's title bar needs to show its whole
// caption (within the screen); the dialog filter does it for every box as it is shown.
void FitToTitle(QMessageBox& box);

// The box icon of a notice's icon.
QMessageBox::Icon IconOf(NoticeIcon icon);

}  // namespace MessageBox
