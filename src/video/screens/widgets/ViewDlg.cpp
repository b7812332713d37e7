/*
 * Shows one live screen in a resizable window and keeps a count of open viewers per screen, so the
 * slot's second decode target opens with the first viewer and closes with the last. OnInitDialog
 * binds and counts; OnCancel, reached from close, reject or destruction, uncounts.
 */
#include "video/screens/widgets/ViewDlg.h"

#include "app/widgets/QtText.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CameraView.h"

#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {
// Open viewers per live screen; e.g. two viewers on screen 3 hold 2, and only the second close
// brings it to 0.
int g_openViewers[kLiveScreenCount] = {};
}  // namespace

CViewDlg::CViewDlg(QWidget* tile, CCameraView* grid)
    : QDialog(tile, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                        Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizeGripEnabled(true);
    if (grid)
        connect(grid, &CCameraView::screenRepainted, this, [this](int screen) {
            if (screen == m_screen) update();
        });
}

CViewDlg::~CViewDlg() { OnCancel(); }

int CViewDlg::OpenViewers(int screen) { return screen >= 0 && screen < kLiveScreenCount ? g_openViewers[screen] : 0; }

void CViewDlg::OnInitDialog() {
    const int s = g_nSelectedLiveScreen;
    if (s < 0 || s >= kLiveScreenCount) return;
    m_screen = s;
    const ScreenSize image = g_ViewSlot[s].ImageSize();
    // The newest viewer decides the size frames are decoded for; every open one shows them.
    g_ViewSlot[s].OpenSecondTarget(image.width, image.height);
    ++g_openViewers[s];
    // m_open is set before resize so that the resize event it causes passes the new area to the
    // slot.
    m_open = true;
    resize(image.width, image.height);
    update();
}

void CViewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    setWindowTitle(QStringLiteral("Viewer - %1 * %2").arg(width()).arg(height()));
    if (m_open) g_ViewSlot[m_screen].SetSecondArea(width(), height());
    update();
}

void CViewDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_open) return;
    auto picture = g_ViewSlot[m_screen].SecondPicture();
    // Falls back to the main picture while the second target has no picture.
    if (!picture) picture = g_ViewSlot[m_screen].Picture();
    if (!picture || !picture->pixels) return;
    QImage image(picture->Bits(), picture->width, picture->height, picture->stride, QImage::Format_RGB32);
    p.drawImage(rect(), image);
}

void CViewDlg::OnCancel() {
    // m_open makes the uncount happen once, although close, reject and the destructor all call
    // here.
    if (!m_open) return;
    m_open = false;
    if (--g_openViewers[m_screen] == 0) g_ViewSlot[m_screen].CloseSecondTarget();
}

void CViewDlg::reject() {
    OnCancel();
    QDialog::reject();
}

void CViewDlg::closeEvent(QCloseEvent* event) {
    OnCancel();
    QDialog::closeEvent(event);
}
