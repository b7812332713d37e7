#pragma once
// The left bar's page tabs on as many rows as its width needs, every tab as wide as its
// text and icon, the row of the selected tab next to the pages (as a multi-line tab
// control has them). Otherwise a QTabBar: texts, icons, the current tab and its signal.

#include <QTabBar>
#include <QVector>

class CPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit CPageTabBar(int rowHeight, QWidget* parent = nullptr);

    // The height that the tabs need on rows of this width.
    int HeightForWidth(int width) const;
    // Where tab index is drawn (and takes clicks) at the present width.
    QRect RowRect(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The tabs of each row from the top, the selected tab's row last.
    QVector<QVector<int>> Rows(int width) const;
    int RowHeight() const;

    int m_rowHeight;
};
