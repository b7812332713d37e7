#pragma once
// The camera-model table: cgi.dat, a fixed header without version. An empty table
// takes the 25 built-in models when it is first read.

#include "cameras/Cgi.h"
#include "cameras/DataStore.h"
#include "platform/Global.h"

class CCgiList : public CDataStore<CCgi> {
public:
    static const DataFileKind kFile;

    CCgiList();

    // Empties out, fills in the built-in models when the table holds none (they are
    // saved with the next SetData), then appends copies of all models.
    void GetData(std::vector<CCgi>& out);
};

extern Global<CCgiList> theCgiList;
