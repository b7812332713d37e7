#pragma once
// An FTP account, as kept in users.dat.

#include "platform/Archive.h"

#include <string>

class CUser {
public:
    CUser() = default;
    virtual ~CUser() = default;
    CUser(const CUser&) = default;
    CUser& operator=(const CUser&) = default;

    // Header name, spare text, name, password, login refused, home and mirror directory,
    // the five rights. The password is stored protected; a clear one from an older file
    // is read as it is. Loading gives every account the download and upload rights.
    // Storing raises ArchiveError when it cannot be protected.
    void Serialize(CArchive& ar);

    bool operator==(const CUser&) const = default;

    std::string name;      // unique in the list, compared ignoring case
    std::string password;  // in the clear in memory; compared with case; empty: no login
    int loginRefused = 0;  // login only while 0
    std::string homeDir;   // "/" of the account; receives its uploads' recordings
    std::string mirrorDir; // receives a copy of every upload; empty: none
    int downloadRight = 1; // RETR, SIZE; LIST, CWD, CDUP with either right
    int uploadRight = 1;   // STOR; LIST, CWD, CDUP
    int thirdRight = 0;    // no command asks for it
    int deleteRight = 0;   // DELE, RMD
    int makeDirRight = 0;  // MKD
    std::string headerName;  // name field of the recording file header of its uploads
    std::string spareText;   // stored and loaded only

private:
    // A stored protected password that could not be opened (another key).
    std::string m_unopenedPassword;
};
