#pragma once
// Pieces that the network and the analog camera bar's windows share: the dark colours,
// the camera list with its status images, the buttons, the wait dialog and the switch
// to the camera view.

#include "app/widgets/MainWindowLinks.h"
#include "video/bars/widgets/PMsgDlg.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QPushButton;
class QTreeWidget;
class QWidget;

struct BarColumn {
    const char* title;  // UTF-8
    int width;
    // A longer cell text is elided: the column widens to its heading only, so that a long
    // name never pushes the columns after it out of sight.
    bool elided = false;
};

// White text on RGB(17, 17, 17).
void SetBarColours(QWidget* bar);
// The camera list: full-row single selection, hot-track, the bar's colours; going to a
// row never scrolls it sideways.
QTreeWidget* MakeBarList(QWidget* bar, const QString& objectName, const BarColumn* columns, int count);
// A button named "button<id>" that takes no focus.
QPushButton* MakeBarButton(QWidget* bar, int id, const char* textUtf8);
// The row images: 0 not connected, 1 connected, 2 recording.
QIcon BarStatusIcon(int status);
// Rewrites a row: the texts (CP932) of its columns, the status image, red text when
// marked; a column widens to a longer text unless it is elided.
void FillBarRow(QTreeWidget* list, int row, int columns, int image, bool marked,
                const std::function<std::string(int column)>& text);
int SelectedBarRow(const QTreeWidget* list);
// Makes row the only selected one, focused and scrolled into view.
void SelectBarRow(QTreeWidget* list, int row);
// Replaces the bar's wait dialog by a new one with the text (CP932), shown; mainWindow
// takes no input while it is open.
QPointer<CPMsgDlg> OpenWaitDialog(QWidget* bar, QPointer<CPMsgDlg> old, const std::string& text,
                                  QWidget* mainWindow);

// The camera view, when another view is shown.
void ShowCameraViewOf(const MainWindowLinks& links);
