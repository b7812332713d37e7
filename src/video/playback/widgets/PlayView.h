#pragma once
// The playback view: the 16 playback screens, each a frame, a caption strip with the
// file's name and the picture, in the camera grid's layout of the current VIEW (no pages).

#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CaptionLabel.h"

#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class CPicStatic;

class CPlayView : public QWidget {
    Q_OBJECT
public:
    explicit CPlayView(QWidget* parent = nullptr);
    ~CPlayView() override;

    // Fills g_PlayPaneRect for the current layout from the view's size.
    void CalcLayout();
    // While the playback view is shown: re-lays the screens.
    void OnSize();

    QFrame* Frame(int screen) const;
    QLabel* NameLabel(int screen) const;
    CPicStatic* Picture(int screen) const;

    // While the playback view is shown: the selected playback screen's caption black on
    // blue, the others white on dark grey; nullopt otherwise.
    static std::optional<TileCaptionColours> CaptionColoursOf(int screen);

    // A click on screen's picture: it became the selected playback screen.
    void OnScreenSelected(int previous, int screen);

signals:
    // The selected playback screen changed (the playback bar follows it).
    void screenSelected(int screen);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Tile {
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
        CPicStatic* picture = nullptr;
    };
    void OnRepaint(int screen);

    Tile m_tiles[kPlayScreenCount];
};
