#pragma once
// The about box: the program icon, product and maker lines, and two link labels.

#include <QDialog>

class CLinkStatic;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kHomePage = "https://www.vesk-soft.example/";
    static constexpr const char* kMailAddress = "support@vesk-soft.example";

    explicit CAboutDlg(QWidget* parent = nullptr);

    CLinkStatic* HomePageLink() const { return m_homePage; }
    CLinkStatic* MailLink() const { return m_mail; }

    // The program icon, drawn rather than loaded.
    static QPixmap ProgramIcon(int size);

private:
    CLinkStatic* m_homePage = nullptr;  // control 1091
    CLinkStatic* m_mail = nullptr;      // control 1092
};
