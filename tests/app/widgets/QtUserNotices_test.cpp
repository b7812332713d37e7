#include "app/widgets/QtUserNotices.h"

#include "platform/TextCodec.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace {

QList<QMessageBox*> OpenBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
    return boxes;
}

}  // namespace

TEST(QtUserNotices, WorkersBoxesAndCallsReachTheEventLoop) {
    // Posted before the windows' notices were installed: delivered once they are.
    UserNotices().PostMessageBox(Mb("接続に失敗しました。\nOpenRequest error"), NoticeIcon::Error);
    {
        CQtUserNotices notices;
        notices.Install();
        EXPECT_EQ(&UserNotices(), &notices);

        const std::thread::id ui = std::this_thread::get_id();
        std::thread::id ranOn;
        std::thread worker([&] {
            UserNotices().PostCall([&] { ranOn = std::this_thread::get_id(); });
            UserNotices().PostMessageBox(Mb("二つ目"), NoticeIcon::Information);
        });
        worker.join();
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBoxes().size() == 2; }, 3000));
        EXPECT_EQ(ranOn, ui);

        QMessageBox* first = OpenBoxes()[0]->text() == QU8("二つ目") ? OpenBoxes()[1] : OpenBoxes()[0];
        EXPECT_EQ(first->text(), QU8("接続に失敗しました。\nOpenRequest error"));
        EXPECT_EQ(first->windowTitle(), QStringLiteral("Vesk Kavorn v2.08"));
        EXPECT_EQ(first->icon(), QMessageBox::Critical);
        EXPECT_FALSE(first->isModal());  // nothing waits for it
        EXPECT_EQ(first->parentWidget(), nullptr);
        for (QMessageBox* box : OpenBoxes()) box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gone again: posts wait in the default queue.
    EXPECT_EQ(&UserNotices(), &DefaultUserNotices());
    UserNotices().PostMessageBox("later", NoticeIcon::Warning);
    ASSERT_EQ(DefaultUserNotices().TakeMessages().size(), 1u);
}
