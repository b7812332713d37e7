// Stores used from several threads: saves never interleave and readers always see
// a whole file and a whole list.

#include "CamerasTestSupport.h"

#include "cameras/AnalogCamera.h"
#include "cameras/BackgroundSave.h"
#include "cameras/NetworkCamera.h"
#include "platform/AtomicFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class StoreThreads : public DataFileTest {};

namespace {

// Names "w<writer>-<n>": the writer a list came from.
std::string WriterOf(const std::string& name) { return name.substr(0, name.find('-')); }

// True when each record's name has the same "w<writer>" prefix as the first record's. front()
// needs a non-empty list, so both callers check for empty first.
template <class Record>
bool OneWriter(const std::vector<Record>& list) {
    for (const Record& r : list)
        if (WriterOf(r.name) != WriterOf(list.front().name)) return false;
    return true;
}

}  // namespace

// The four writers each save 40 lists while a second thread reads the held list and a third
// reloads the file. Every list carries one writer's names, so a list mixing writers shows that two
// saves or two replacements interleaved.
TEST_F(StoreThreads, SavesDoNotInterleave) {
    CAnalogCamera store;
    std::atomic<bool> done{false};
    std::atomic<int> badLists{0}, badFiles{0}, loads{0};

    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&store, w] {
            for (int round = 0; round < 40; ++round) {
                std::vector<CCamera> list;
                // Gives list sizes from 1 to 5 that change from round to round. For example, w=2
                // at round 4 gives 1 + 6 % 5 = 2, so a torn save would show as a wrong count or
                // mixed names.
                for (int n = 0; n < 1 + (round + w) % 5; ++n) {
                    CCamera c = SampleCamera(n);
                    c.name = "w" + std::to_string(w) + "-" + std::to_string(n);
                    // Records hold 3000 to 12000 characters here, so five records of writer 3 come
                    // to about 60000 bytes.
                    c.homeDir = std::string(3000 * (w + 1), 'd');  // files of several buffers
                    list.push_back(c);
                }
                store.SetData(list);
            }
        });
    }
    std::thread reader([&] {
        while (!done) {
            std::vector<CCamera> list;
            store.GetData(list);
            if (!list.empty() && !OneWriter(list)) ++badLists;
            CCamera found;
            // The lookup runs against the list while it is being replaced, and its result is not
            // checked.
            store.GetCamera("W1-0", found);
        }
    });
    std::thread fileReader([&] {
        while (!done) {
            CAnalogCamera fresh;  // reads the file as another start-up would
            // Only a return of 1 counts as a good load, so a file caught half-written by a
            // concurrent save counts as bad.
            if (fresh.SerializeFile(false) != 1) ++badFiles;
            std::vector<CCamera> list;
            fresh.GetData(list);
            if (!list.empty() && !OneWriter(list)) ++badFiles;
            ++loads;
        }
    });
    for (auto& t : writers) t.join();
    // `done` is set only after all writers have joined, so both readers keep checking until the
    // last save has finished.
    done = true;
    reader.join();
    fileReader.join();

    EXPECT_EQ(badLists, 0);
    EXPECT_EQ(badFiles, 0);
    EXPECT_GT(loads, 0);
    std::vector<CCamera> held, onDisk;
    store.GetData(held);
    CAnalogCamera reloaded;
    EXPECT_EQ(reloaded.SerializeFile(false), 1);
    reloaded.GetData(onDisk);
    EXPECT_EQ(onDisk, held);  // the last save wrote the last list
    // No name containing ".tmp" may be left in the home directory once every save has returned.
    for (const auto& e : std::filesystem::directory_iterator(testenv::Home()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(StoreThreads, NetworkCamerasSavedFromTwoThreads) {
    CNetworkCamera store;
    auto save = [&store](int w) {
        for (int round = 0; round < 10; ++round) {
            CNCamera c = SampleNCamera(round);
            c.name = "w" + std::to_string(w) + "-" + std::to_string(round);
            // Round 9 is the last round of both threads, so the reloaded file must hold two
            // records with "pw9" whichever thread saved last.
            store.SetData({c, c});
        }
    };
    std::thread a(save, 1), b(save, 2);
    a.join();
    b.join();
    CNetworkCamera reloaded;
    EXPECT_EQ(reloaded.SerializeFile(false), 1);
    std::vector<CNCamera> held, onDisk;
    store.GetData(held);
    reloaded.GetData(onDisk);
    EXPECT_EQ(onDisk, held);
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].password, "pw9");
}

// The stop's wait for a save in the background gives up at its deadline when the save
// does not return (a disk that does not answer), and holds again once it has run.
TEST(BackgroundSaveEnd, GivesUpAtTheDeadlineOnASaveThatDoesNotReturn) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int saves = 0;
    // This save blocks until `released` is set, which stands for a save that never returns.
    // `saves` counts how often it actually ran.
    BackgroundSave save([&] {
        std::unique_lock lock(mutex);
        ++saves;
        changed.wait(lock, [&] { return released; });
    });
    save.Request();
    const auto start = std::chrono::steady_clock::now();
    // Finish gives false only after waiting out the whole 200 ms, as the next check measures.
    EXPECT_FALSE(save.Finish(start + std::chrono::milliseconds(200)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // After release, a Finish with a long deadline returns true, and `saves` stays 1 because the
    // single Request ran the save once.
    EXPECT_TRUE(save.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    std::lock_guard lock(mutex);
    EXPECT_EQ(saves, 1);
}
