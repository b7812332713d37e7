/*
 * Defines the mail queue's data file kind and the global pointer, and builds the store so that
 * reading appends to the caller's array.
 */
#include "events/MailSendData.h"

const DataFileKind CMailSendData::kFile = {"CMailSendData", "maildata.dat", "Vesk Soft - Sightwarden Mail Send Data v", 0,
                                           "maildata_", ExistingBackup::Stays};

CMailSendData* theMailSendData = nullptr;

CMailSendData::CMailSendData() : CDataStore(kFile, GetDataMode::Append) {}
