/*
 * Shows a frameless, top-most start-up picture, drawn once into a pixmap, and counts one-second
 * timer ticks. On the third tick it clears g_bInitDlgShowing, runs the show-main-window callback,
 * stops the timer and accepts. Until then m_bDone stays false, so reject and closeEvent refuse
 * both Escape and the close button.
 */
#include "app/widgets/InitDlg.h"

#include "app/AppNames.h"
#include "app/StartupState.h"

#include <QLinearGradient>
#include <QPainter>
#include <QCloseEvent>
#include <QTimerEvent>

CInitDlg::CInitDlg(std::function<void()> showMainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_showMainWindow(std::move(showMainWindow)),
      m_picture(MakePicture()) {
    setWindowTitle(QString::fromUtf8(kAppTitle));
    resize(kWidth, kHeight);
    m_nTick = 0;
    m_timer.start(1000, this);
}

// Drawn at the dialog's fixed size; paintEvent scales it to rect().
QPixmap CInitDlg::MakePicture() {
    QPixmap pixmap(kWidth, kHeight);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(12, 32, 64));
    sky.setColorAt(1.0, QColor(28, 84, 128));
    p.fillRect(pixmap.rect(), sky);
    // A lens: rings around a dark pupil.
    const QPointF centre(kWidth - 92, kHeight / 2.0);
    p.setRenderHint(QPainter::Antialiasing);
    // Each ring is 12 pixels smaller and 30 shades lighter than the last, giving radii 70, 58, 46,
    // 34 and 22 with green 70 to 190 and blue 130 to 250; r = 10 ends the loop.
    for (int r = 70, shade = 70; r > 10; r -= 12, shade += 30) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(shade / 2, shade, std::min(255, shade + 60)));
        p.drawEllipse(centre, r, r);
    }
    p.setBrush(QColor(8, 8, 16));
    p.drawEllipse(centre, 12, 12);
    p.setPen(QColor(235, 240, 250));
    QFont title = p.font();
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(24, 70, 260, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vesk Kavorn"));
    QFont version = p.font();
    version.setPixelSize(18);
    version.setBold(false);
    p.setFont(version);
    p.drawText(QRect(26, 118, 260, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("v2.08"));
    return pixmap;
}

void CInitDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), m_picture);
}

void CInitDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimerTick();
}

void CInitDlg::OnTimerTick() {
    // Only the third tick acts, and the timer stops there, so the callback runs once.
    if (++m_nTick != 3) return;
    g_bInitDlgShowing = 0;
    if (m_showMainWindow) m_showMainWindow();
    m_timer.stop();
    // Set before accept, so that later close requests are no longer refused.
    m_bDone = true;
    accept();
}

void CInitDlg::reject() {
    if (m_bDone) QDialog::reject();
}

void CInitDlg::closeEvent(QCloseEvent* event) {
    if (m_bDone) QDialog::closeEvent(event);
    else event->ignore();
}
