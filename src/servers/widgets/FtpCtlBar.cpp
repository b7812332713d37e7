#include "servers/widgets/FtpCtlBar.h"

QPointer<CFtpCtlBar> theFtpCtlBar;

CFtpCtlBar::CFtpCtlBar(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

CFtpCtlBar::~CFtpCtlBar() = default;
