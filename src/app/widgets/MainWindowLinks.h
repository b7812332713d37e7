#pragma once
// What the windows below the main frame ask of it and of its view. The main frame fills
// it in and hands it to the view it makes, which hands it on to the windows it makes (the
// left bar, its pages, the camera grid). An entry that is not set does nothing, and the
// frame's entries do nothing once the frame is going.

#include <functional>

class QWidget;

struct MainWindowLinks {
    std::function<QWidget*()> window;                  // the main window; nullptr once it is going
    std::function<void(int view)> selectView;          // 0 cameras, 1 playback, 2 map
    std::function<void(int screen)> selectLiveScreen;  // the frame's selected live screen
    std::function<void(int screen)> clickLiveScreen;   // as a click on that live screen's picture
    std::function<bool()> takeLayoutChanged;           // true once after each layout command

    QWidget* MainWindow() const { return window ? window() : nullptr; }
};
