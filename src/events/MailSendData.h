#pragma once
// The mail queue's data file: maildata.dat, version 1.00. The one instance belongs to
// the event-action executor, which creates it, loads it and hands it the whole queue
// after every change; theMailSendData points to it while the executor lives.

#include "cameras/DataStore.h"
#include "events/MailData.h"

class CMailSendData : public CDataStore<CMailData> {
public:
    static const DataFileKind kFile;

    // GetData appends to the caller's array.
    CMailSendData();
};

extern CMailSendData* theMailSendData;
