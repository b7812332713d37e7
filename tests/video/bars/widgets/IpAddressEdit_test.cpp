// The address control driven by key events, as an operator types, pastes and corrects.

#include "video/bars/widgets/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class IpAddressEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_edit.show();
        m_edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_edit));
        m_edit.Field(0)->setFocus();
    }

    // Keys to whichever field has the focus; '<' is Backspace, '^' is Ctrl+V.
    void Type(const char* keys) {
        for (const char* k = keys; *k; ++k) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            if (*k == '<') QTest::keyClick(target, Qt::Key_Backspace);
            else if (*k == '^') QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            else QTest::keyClick(target, *k);
        }
    }
    QStringList Fields() const {
        QStringList out;
        for (int i = 0; i < 4; ++i) out << m_edit.Field(i)->text();
        return out;
    }

    CIpAddressEdit m_edit;
};

}  // namespace

TEST_F(IpAddressEditTest, TypedAddressesGiveWhatWasTyped) {
    const struct {
        const char* keys;
        const char* text;
    } cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"10.0.0.1", "10.0.0.1"},
        {"1.22.133.4", "1.22.133.4"},
        {"255.255.255.255", "255.255.255.255"},
        {"192168001010", "192.168.1.10"},       // third digits move on by themselves
        {"192..168.1.10", "192.168.1.10"},      // a '.' in an empty field stays there
        {"1.2.3.4.", "1.2.3.4"},                // nothing follows the last field
        {"256", "25..."},                       // no field takes more than 255
        {"192.168.3<1.10", "192.168.1.10"},     // corrected within a field
        {"192.168.<<<<168.1.10", "192.168.1.10"},  // Backspace goes back into the field before
        {"12.34", "12.34.."},
    };
    for (const auto& c : cases) {
        SetUp();
        m_edit.setText(QString());
        Type(c.keys);
        EXPECT_EQ(m_edit.text().toStdString(), c.text) << c.keys << ": " << Fields().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(IpAddressEditTest, TypingOverAnAddressReplacesIt) {
    m_edit.setText(QStringLiteral("10.0.0.1"));
    m_edit.Field(0)->selectAll();
    Type("192.168.1.10");
    EXPECT_EQ(m_edit.text(), QStringLiteral("192.168.1.10"));
}

TEST_F(IpAddressEditTest, PastedAddressFillsTheFields) {
    QApplication::clipboard()->setText(QStringLiteral("192.168.1.10"));
    Type("^");
    EXPECT_EQ(m_edit.text(), QStringLiteral("192.168.1.10"));

    // Into a later field: that one and the ones after it.
    m_edit.setText(QStringLiteral("10.20.30.40"));
    m_edit.Field(2)->setFocus();
    m_edit.Field(2)->selectAll();
    QApplication::clipboard()->setText(QStringLiteral(" 5.6 "));
    Type("^");
    EXPECT_EQ(m_edit.text(), QStringLiteral("10.20.5.6"));

    // Text that is no address, or more than the fields hold, changes nothing.
    for (const char* bad : {"1.2.3.4.5", "a.b.c.d", "300.1.1.1"}) {
        m_edit.setText(QStringLiteral("10.20.30.40"));
        m_edit.Field(0)->setFocus();
        m_edit.Field(0)->selectAll();
        QApplication::clipboard()->setText(QString::fromLatin1(bad));
        Type("^");
        EXPECT_EQ(m_edit.text(), QStringLiteral("10.20.30.40")) << bad;
    }
    m_edit.Field(3)->setFocus();
    m_edit.Field(3)->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("1.2"));
    Type("^");
    EXPECT_EQ(m_edit.text(), QStringLiteral("10.20.30.40")) << "the last field takes one number";
}

TEST_F(IpAddressEditTest, EmptyFieldsStayEmptyInTheText) {
    m_edit.setText(QStringLiteral("10.1.2.3"));
    m_edit.Field(1)->clear();
    EXPECT_EQ(m_edit.text(), QStringLiteral("10..2.3"));
    EXPECT_EQ(m_edit.FirstEmptyField(), m_edit.Field(1));
    m_edit.setText(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(m_edit.FirstEmptyField(), nullptr);
}
