/*
 * Handles the events already queued and returns without waiting for new ones.
 */
#include "app/widgets/PumpMessages.h"

#include <QCoreApplication>

void PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
