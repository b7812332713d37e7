/*
 * Draws a tab bar whose tabs wrap into several rows of a fixed height instead of scrolling. Rows
 * groups the tab indices into rows for a width and moves the current tab's row last, and RowRect
 * places a tab within those rows. Painting and mouse presses both go through RowRect, so they
 * agree on where each tab is, and HeightForWidth tells a parent how tall the rows make the bar.
 */
#include "ui/PageTabBar.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

CPageTabBar::CPageTabBar(int rowHeight, QWidget* parent) : QTabBar(parent), m_rowHeight(rowHeight) {
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
}

int CPageTabBar::RowHeight() const { return m_rowHeight; }

QSize CPageTabBar::tabSizeHint(int index) const { return {QTabBar::tabSizeHint(index).width(), m_rowHeight}; }

QVector<QVector<int>> CPageTabBar::Rows(int width) const {
    QVector<QVector<int>> rows;
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = tabSizeHint(i).width();
        // A tab starts a new row when it would pass the width, unless its row is still empty, so a
        // tab wider than the bar sits alone. E.g. width 200 and tabs 80, 80, 80 give rows {0, 1}
        // and {2}.
        if (rows.isEmpty() || (x + w > width && x > 0)) {
            rows.append(QVector<int>());
            x = 0;
        }
        rows.last().append(i);
        x += w;
    }
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].contains(currentIndex())) {
            // Moving the current tab's row to the end draws it as the bottom row.
            rows.append(rows.takeAt(r));
            break;
        }
    return rows;
}

int CPageTabBar::HeightForWidth(int width) const { return static_cast<int>(Rows(width).size()) * RowHeight(); }

QRect CPageTabBar::RowRect(int index) const {
    const QVector<QVector<int>> rows = Rows(width());
    for (int r = 0; r < rows.size(); ++r) {
        int x = 0;
        for (int i : rows[r]) {
            const int w = tabSizeHint(i).width();
            if (i == index) return QRect(x, r * RowHeight(), w, RowHeight());
            x += w;
        }
    }
    return {};
}

void CPageTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const QVector<QVector<int>> rows = Rows(width());
    for (const QVector<int>& row : rows) {
        for (int k = 0; k < row.size(); ++k) {
            const int i = row[k];
            QStyleOptionTab option;
            initStyleOption(&option, i);
            option.rect = RowRect(i);
            option.position = row.size() == 1       ? QStyleOptionTab::OnlyOneTab
                              : k == 0              ? QStyleOptionTab::Beginning
                              : k == row.size() - 1 ? QStyleOptionTab::End
                                                    : QStyleOptionTab::Middle;
            option.selectedPosition = QStyleOptionTab::NotAdjacent;
            option.state.setFlag(QStyle::State_Selected, i == currentIndex());
            option.state.setFlag(QStyle::State_MouseOver, false);
            painter.drawControl(QStyle::CE_TabBarTab, option);
        }
    }
}

void CPageTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < count(); ++i)
        if (isTabEnabled(i) && RowRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            break;
        }
    event->accept();
}

// The tab bar's own handling would find the tabs where a one-row bar has them.
void CPageTabBar::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CPageTabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
