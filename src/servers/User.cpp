/*
 * Reads or writes one account through the archive, field by field in one fixed order that loading
 * and storing share, so that order is the file's layout in users.dat.
 */
#include "servers/User.h"

#include "cameras/StoredPassword.h"
#include "platform/StringFormat.h"

void CUser::Serialize(CArchive& ar) {
    ar.Transfer(headerName);
    ar.Transfer(spareText);
    ar.Transfer(name);
    // The password goes through the stored-password helper, which is given m_unopenedPassword for
    // a protected password it could not open.
    TransferStoredPassword(ar, password, m_unopenedPassword,
                           StrFormat("CFTPUserManager: password of user %s cannot be opened", name.c_str()),
                           "CUser: password cannot be protected");
    ar.Transfer(loginRefused);
    ar.Transfer(homeDir);
    ar.Transfer(mirrorDir);
    ar.Transfer(downloadRight);
    ar.Transfer(uploadRight);
    ar.Transfer(thirdRight);
    ar.Transfer(deleteRight);
    ar.Transfer(makeDirRight);
    // Every stored account may download and upload, whatever its file says.
    if (ar.IsLoading()) downloadRight = uploadRight = 1;
}
