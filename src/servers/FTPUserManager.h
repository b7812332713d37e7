#pragma once
// The FTP account store: users.dat, version 1.00. A member of the FTP server; the
// sessions look accounts up while the account dialogs replace them.

#include "cameras/DataStore.h"
#include "servers/User.h"

#include <string_view>

class CFTPUserManager : public CDataStore<CUser> {
public:
    static const DataFileKind kFile;

    // GetData empties the caller's array first.
    CFTPUserManager();

    // The first account whose name equals name ignoring case, copied into out: its
    // index; none: -1 and out untouched.
    int GetUser(std::string_view name, CUser& out) const;
};
