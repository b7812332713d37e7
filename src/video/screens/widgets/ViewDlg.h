#pragma once
// The enlarged single-camera viewer: a resizable window that shows one live screen's
// frames at its own size, opened by a double-click on the screen's picture.

#include <QDialog>

class CCameraView;

class CViewDlg : public QDialog {
    Q_OBJECT
public:
    // tile: the picture that was double-clicked; grid: the camera grid it belongs to.
    CViewDlg(QWidget* tile, CCameraView* grid);
    ~CViewDlg() override;

    // Binds the viewer to the selected live screen and sizes its client area to the picture.
    void OnInitDialog();
    int Screen() const { return m_screen; }

    // Number of viewers open on a live screen.
    static int OpenViewers(int screen);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void reject() override;

private:
    void OnCancel();

    int m_screen = -1;
    bool m_open = false;
};
