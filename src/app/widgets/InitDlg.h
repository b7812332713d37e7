#pragma once
// The start-up picture: shown for three one-second ticks while the main window stays
// hidden; the third tick shows the main window.

#include <QBasicTimer>
#include <QDialog>
#include <QPixmap>

#include <functional>

class CInitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 413;
    static constexpr int kHeight = 248;

    // showMainWindow runs on the third tick.
    explicit CInitDlg(std::function<void()> showMainWindow, QWidget* parent = nullptr);

    void OnTimerTick();
    int TickCount() const { return m_nTick; }
    const QPixmap& Picture() const { return m_picture; }

    static QPixmap MakePicture();

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    // The picture cannot be dismissed before its time.
    void reject() override;
    void closeEvent(QCloseEvent*) override;

private:
    std::function<void()> m_showMainWindow;
    QPixmap m_picture;
    QBasicTimer m_timer;
    int m_nTick = 0;
    bool m_bDone = false;
};
