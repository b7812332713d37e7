#pragma once
// The main window: 1084 x 778, titled with the program's window title.

#include <QMainWindow>

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 1084;
    static constexpr int kHeight = 778;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

signals:
    void aboutRequested();
};
