/*
 * An empty widget that paints its own background, with its global QPointer.
 */
#include "video/widgets/PlayCtlBar.h"

QPointer<CPlayCtlBar> thePlayCtlBar;

CPlayCtlBar::CPlayCtlBar(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

CPlayCtlBar::~CPlayCtlBar() = default;
