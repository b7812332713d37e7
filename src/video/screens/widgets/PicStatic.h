#pragma once
// The picture window and the status box of one screen tile, live or playback. Everything
// they show comes from the screen's record and the connection slot it names.

#include "video/screens/TileLook.h"

#include <QFrame>
#include <QImage>

class ScreenState;

class CPicStatic : public QFrame {
    Q_OBJECT
public:
    enum class Table { Live, Playback };
    enum class Role { Picture, Status };

    CPicStatic(Table table, Role role, int screen, QWidget* parent = nullptr);
    ~CPicStatic() override;

    Table ScreenTable() const { return m_table; }
    Role TileRole() const { return m_role; }
    int Screen() const { return m_screen; }

    // This tile's screen index when it is one of the first 16 screens of the view shown
    // (live in the camera view, playback otherwise); -1 otherwise.
    int FindSlot() const;

    // A left-button press: selects the screen.
    void OnLButtonDown();
    // A double-click on a live picture with a network camera's picture: opens the viewer.
    void OnLButtonDblClk();

    // The screen's lamp or state changed: its tile is repainted soon. Any thread.
    static void DrawStatusIcon(int screen);

    // The four status lamps, 19 x 19; LoadLamps draws them once and sets g_bLampsLoaded.
    static void LoadLamps();
    static const QImage& LampImage(Lamp lamp);

signals:
    // The screen became the selected live or playback screen (previous: the one before).
    void selected(int previous, int screen);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void PaintStatus(QPainter& p);
    void PaintPicture(QPainter& p);
    ScreenState& State() const;

    Table m_table;
    Role m_role;
    int m_screen;
};
