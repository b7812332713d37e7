#pragma once
// Text that comes from outside the station (a client, a camera, a server's reply, a data
// file, a file name) is shown as it is. A QLabel or QMessageBox left at Qt::AutoText takes
// a line that looks like markup as rich text: drawn as markup, and deeply nested tables
// keep the user-interface thread laying them out for minutes. Item views, window titles,
// line edits and buttons never read markup.

#include <Qt>

// Sets the widget (a QLabel or QMessageBox) to plain text; gives it back.
template <typename Widget>
Widget* AsPlainText(Widget* widget) {
    widget->setTextFormat(Qt::PlainText);
    return widget;
}
