/*
 * Looks up FTP accounts among the records that the CDataStore keeps in users.dat, under the
 * store's lock.
 */
#include "servers/FTPUserManager.h"

const DataFileKind CFTPUserManager::kFile = {"CFTPUserManager", "users.dat", "Vesk Soft - Sightwarden FTP User v", 0,
                                             "users_", ExistingBackup::IsReplaced};

CFTPUserManager::CFTPUserManager() : CDataStore(kFile, GetDataMode::Replace) {}

int CFTPUserManager::GetUser(std::string_view name, CUser& out) const {
    std::lock_guard lock(m_lock);
    // Linear scan: when names differ only in case, the lowest index wins.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (TextCodec::EqualsNoCase(m_records[i].name, name)) {
            out = m_records[i];
            return static_cast<int>(i);
        }
    }
    return -1;
}
