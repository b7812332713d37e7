/*
 * Defines the global map-page pointer and a widget that fills its own background.
 */
#include "ui/MapCtlBar.h"

QPointer<CMapCtlBar> theMapCtlBar;

CMapCtlBar::CMapCtlBar(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

CMapCtlBar::~CMapCtlBar() = default;
