#pragma once
// The event settings store: evdata.dat, version 1.00, one record per event kind. An
// empty store takes the five built-in records when all records are first asked for.

#include "cameras/DataStore.h"
#include "events/EventData.h"
#include "platform/Global.h"

#include <vector>

class CEventActData : public CDataStore<CEventData> {
public:
    static const DataFileKind kFile;

    CEventActData();

    // Empties out; fills in the built-in records when the store holds none (they are
    // not saved); then appends copies of all records.
    void GetData(std::vector<CEventData>& out);
    // Replaces all records and saves: 1 when the file was written, 0 when not.
    int SetData(const std::vector<CEventData>& in);
    // The first record of the kind copied into out: 1; none: 0, out untouched.
    int FindEvent(int kind, CEventData& out) const;

    // The five built-in records, kinds 0 to 4.
    static std::vector<CEventData> BuiltinEvents();

protected:
    // A program line longer than the event dialog takes is cut to that length.
    void Loaded(CEventData& record) override;
};

extern Global<CEventActData> theEventActData;
