/*
 * An empty page widget that paints its own background; theAnaCamCtlBar tracks it.
 */
#include "ui/AnaCamCtlBar.h"

QPointer<CAnaCamCtlBar> theAnaCamCtlBar;

CAnaCamCtlBar::CAnaCamCtlBar(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

CAnaCamCtlBar::~CAnaCamCtlBar() = default;
