/*
 * Moves a password through an archive: Secret::Protect on storing and Secret::Unprotect on
 * loading. A stored value that cannot be opened is set aside in unopened.
 */
#include "cameras/StoredPassword.h"

#include "app/LogFile.h"
#include "platform/Secret.h"

#include <utility>

void TransferStoredPassword(CArchive& ar, std::string& password, std::string& unopened,
                            const std::string& unopenedLogLine, const char* protectError) {
    if (ar.IsStoring()) {
        // A password set since loading takes precedence over the kept value.
        if (password.empty() && !unopened.empty()) {
            ar.WriteString(unopened);
            return;
        }
        auto stored = Secret::Protect(password);
        if (!stored) throw ArchiveError(protectError);
        ar.WriteString(*stored);
        return;
    }
    std::string stored = ar.ReadString();
    // Cleared first, so that a later successful read drops a value kept earlier.
    unopened.clear();
    auto clear = Secret::Unprotect(stored);
    if (clear) {
        password = std::move(*clear);
        return;
    }
    password.clear();
    // The stored bytes are kept, so the next store writes them back while password stays empty.
    unopened = std::move(stored);
    if (theLog.Exists()) theLog->Write(unopenedLogLine);
}
