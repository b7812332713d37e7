#pragma once
// The area picture of the preset dialog ("ホームポジション表示画像"): the camera's
// home-position snapshot with the motion areas over it, drawn with the left mouse
// button. The areas and their state machine are the dialog core's (AreaPicker); this
// control passes the mouse on and paints: the snapshot stretched over the control,
// each area's rectangle combined with its colour by AND (blue 0, 0, 204 for the
// current area, green for the others) and its number in white.

#include <QWidget>

class CPreSetDlgCore;

class CSelStatic : public QWidget {
    Q_OBJECT
public:
    explicit CSelStatic(QWidget* parent = nullptr);

    // The dialog core whose areas are shown, and the picture's size.
    void SetOwner(CPreSetDlgCore* owner, int width, int height);

    // The picture as it is painted.
    QImage Render() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CPreSetDlgCore* m_owner = nullptr;
    int m_width = 320;
    int m_height = 240;
};
