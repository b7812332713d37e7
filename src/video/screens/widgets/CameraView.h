#pragma once
// The camera grid: the 64 live screens, each a tile of a frame, a caption strip with the
// camera name, a status box with a lamp and the picture, laid out as 1, 4, 6, 9, 10, 13
// or 16 tiles and optionally paging through all screens in use.

#include "app/widgets/MainWindowLinks.h"
#include "video/screens/GridLayout.h"
#include "video/screens/widgets/CaptionLabel.h"

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class CPicStatic;

// 1 once the status lamps are drawn.
extern int g_bLampsLoaded;

class CCameraView : public QWidget {
    Q_OBJECT
public:
    explicit CCameraView(QWidget* parent = nullptr, MainWindowLinks links = {});
    ~CCameraView() override;

    // Fills g_PaneRect for the current layout and page from the grid's size.
    void CalcLayout();
    // CalcLayout, then moves the screens' windows; resizeOnly 0 also hides the screens
    // that the layout leaves out and repaints every tile.
    void ApplyLayout(int resizeOnly);
    // What a size message does: re-lays the screens, and after a layout command
    // repaints the whole grid.
    void OnSize();
    // One second of the page rotation.
    void OnTimer();
    // 1 + the highest index of a screen in use, 0 when none is.
    static int ScreensInUse();

    QFrame* Frame(int screen) const;
    QLabel* NameLabel(int screen) const;
    CPicStatic* Picture(int screen) const;
    CPicStatic* StatusBox(int screen) const;

    // Caption colours: the selected screen's caption black on blue, the other captions of
    // the first 16 screens white on dark grey, while the camera view is shown; nullopt
    // keeps the default colours.
    using CaptionColours = TileCaptionColours;
    static std::optional<CaptionColours> CaptionColoursOf(int screen);

    // A click on screen's picture: it becomes the selected live screen.
    void OnScreenSelected(int previous, int screen);

signals:
    // The operator selected a live screen by a click on its picture.
    void screenSelected(int screen);
    // A screen's picture or marks changed and its tile was repainted.
    void screenRepainted(int screen);

protected:
    void resizeEvent(QResizeEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    MainWindowLinks m_links;
    struct Tile {
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
        CPicStatic* picture = nullptr;
        CPicStatic* status = nullptr;
    };
    void Collapse(const Tile& tile);
    void OnRepaint(int screen);

    Tile m_tiles[kLiveScreenCount];
    QBasicTimer m_timer;
};
