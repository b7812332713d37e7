/*
 * Checks that notices posted through UserNotices turn into modal boxes once CQtUserNotices is
 * installed, and that calls posted from a worker thread run on the user interface thread. The
 * default queue is drained first, then one box is posted before the install, then a box and a call
 * come from a worker. After waiting, the notices are uninstalled, and the test checks box order,
 * icons and title, then that later posts fall back to the default queue.
 */
#include "app/widgets/QtUserNotices.h"

#include "app/AppNames.h"
#include "platform/TextCodec.h"
#include "support/widgets/ModalCatcher.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

TEST(QtUserNotices, WorkerBoxesAndCallsRunOnTheUserInterfaceThreadInOrder) {
    // Posted before the install: shown once it is installed.
    DefaultUserNotices().TakeMessages();
    UserNotices().PostMessageBox(Mb("前"), NoticeIcon::Information);
    CQtUserNotices::Install();
    ModalCatcher modals;

    // Taken on the test thread, which is the thread whose event loop qWaitFor spins below.
    QThread* uiThread = QThread::currentThread();
    std::vector<bool> onUiThread;
    std::thread worker([&] {
        UserNotices().PostMessageBox(Mb("再生エラー"), NoticeIcon::Error);
        UserNotices().PostCall([&] { onUiThread.push_back(QThread::currentThread() == uiThread); });
    });
    worker.join();
    // Gives the event loop up to 5000 ms to show both boxes and run the call; the worker has
    // already finished posting by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return modals.Boxes().size() == 2 && onUiThread.size() == 1; }, 5000));
    CQtUserNotices::Uninstall();

    ASSERT_EQ(modals.Boxes().size(), 2u);
    EXPECT_EQ(modals.Boxes()[0].text, QString::fromUtf8("前"));
    EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_EQ(modals.Boxes()[1].text, QString::fromUtf8("再生エラー"));
    EXPECT_EQ(modals.Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(modals.Boxes()[1].title, QString::fromUtf8(kAppTitle));
    EXPECT_EQ(onUiThread, std::vector<bool>{true});
    // Nothing may be left in the default queue, since both messages went to the installed notices.
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());

    // Uninstalled: back to the queue.
    UserNotices().PostMessageBox("after", NoticeIcon::Error);
    EXPECT_EQ(DefaultUserNotices().TakeMessages().size(), 1u);
}
