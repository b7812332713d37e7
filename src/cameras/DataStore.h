#pragma once
// The store pattern shared by the data files: a record array guarded by a lock, the
// data file it is loaded from and saved to, GetData, SetData and SerializeFile.
// Records are copied in and out, never shared.

#include "cameras/BackgroundSave.h"
#include "cameras/DataFile.h"
#include "platform/TextCodec.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Whether GetData empties the caller's array first or appends to it.
enum class GetDataMode { Append, Replace };

template <class Record>
class CDataStore {
public:
    CDataStore(const DataFileKind& kind, GetDataMode mode) : m_file(kind), m_getMode(mode) {}
    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;
    virtual ~CDataStore() = default;

    // Copies of all records, in order.
    void GetData(std::vector<Record>& out) const {
        std::lock_guard lock(m_lock);
        if (m_getMode == GetDataMode::Replace) out.clear();
        AppendCopies(m_records, out);
    }

    // Replaces all records and saves the file.
    void SetData(const std::vector<Record>& in) {
        {
            std::lock_guard lock(m_lock);
            std::vector<Record>().swap(m_records);
            AppendCopies(in, m_records);
        }
        SerializeFile(true);
    }

    // Replaces all records now and saves the file on the store's own thread, so that the
    // caller never waits for the disk; saves asked for while one waits are one. Saves
    // follow each other, and each writes the records as they are when it runs.
    // The first call comes from one thread only (the user-interface thread).
    void SetDataLater(const std::vector<Record>& in) {
        {
            std::lock_guard lock(m_lock);
            std::vector<Record>().swap(m_records);
            AppendCopies(in, m_records);
        }
        if (!m_laterSave) m_laterSave = std::make_unique<BackgroundSave>([this] { SerializeFile(true); });
        m_laterSave->Request();
    }
    // Waits until the saves that SetDataLater asked for have run (shutdown, tests); false
    // when they have not by the deadline, and the store must then not go.
    bool FinishSaves(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
        return !m_laterSave || m_laterSave->Finish(deadline);
    }

    // Saves (true) or loads (false) the data file. Loading appends the records read to
    // those already held. 1 when it ran to its end, 0 when the file ended inside a
    // record or the save did not happen.
    int SerializeFile(bool save) {
        auto build = [this] { return BuildFile(); };
        if (save) return m_file.Save(build);
        return m_file.Load([this](CArchive& ar) { ReadRecords(ar); }, build);
    }

    // File-system path of the data file.
    const std::string& Path() const { return m_file.Path(); }

protected:
    // First record whose name equals name ignoring case (the code page's comparison),
    // copied into out: 1; none: 0, out untouched.
    int FindByName(std::string_view name, Record& out) const {
        return FindFirst([name](const std::string& stored) { return TextCodec::EqualsNoCase(stored, name); }, out);
    }
    // First record whose name satisfies matches, copied into out: 1; none: 0, out
    // untouched.
    template <class Match>
    int FindFirst(Match matches, Record& out) const {
        std::lock_guard lock(m_lock);
        for (const Record& record : m_records) {
            if (matches(record.name)) {
                out = record;
                return 1;
            }
        }
        return 0;
    }

    // Each copy is a new record assigned from the original, so that fields which
    // assignment leaves alone start from their new-record values.
    static void AppendCopies(const std::vector<Record>& from, std::vector<Record>& to) {
        to.reserve(to.size() + from.size());
        for (const Record& record : from) {
            to.emplace_back();
            to.back() = record;
        }
    }

    // Each record read from the file, before it joins the array: a store bounds or mends
    // here what its dialogs would never have written.
    virtual void Loaded(Record&) {}
    // A line of the application log, behind the store's name.
    void Log(const std::string& text) const { m_file.Log(text); }

    mutable std::mutex m_lock;
    std::vector<Record> m_records;

private:
    void ReadRecords(CArchive& ar) {
        while (!ar.AtEnd()) {
            Record record;
            record.Serialize(ar);
            Loaded(record);
            std::lock_guard lock(m_lock);
            m_records.push_back(std::move(record));
        }
    }

    std::string BuildFile() {
        std::vector<Record> snapshot;
        {
            std::lock_guard lock(m_lock);
            snapshot = m_records;
        }
        CArchive ar = CArchive::Storing();
        ar.SetVersion(1, m_file.Kind().minor);
        m_file.WriteHeader(ar);
        for (Record& record : snapshot) record.Serialize(ar);
        return ar.Bytes();
    }

    CDataFile m_file;
    GetDataMode m_getMode;
    std::unique_ptr<BackgroundSave> m_laterSave;  // last member: its thread ends first
};
