/*
 * Defines cgi.dat's kind and the global table. GetData works under the store lock, replaces the
 * caller's list and seeds an empty table with the built-in models.
 */
#include "cameras/CgiList.h"

const DataFileKind CCgiList::kFile = {"CCgiList", "cgi.dat", "Vesk Soft - VeredoVeve CGI", -1, "cgi_", ExistingBackup::Stays};

Global<CCgiList> theCgiList("theCgiList");

CCgiList::CCgiList() : CDataStore(kFile, GetDataMode::Replace) {}

void CCgiList::GetData(std::vector<CCgi>& out) {
    std::lock_guard lock(m_lock);
    out.clear();
    if (m_records.empty()) m_records = CCgi::BuiltinModels();
    AppendCopies(m_records, out);
}
