/*
 * Builds the about box from labels and two link controls in nested layouts, with an icon painted
 * at run time. The links are reachable through accessors and by their object names. The dialog is
 * fixed at the size its layout prefers.
 */
#include "app/widgets/AboutDlg.h"

#include "app/AppNames.h"
#include "app/widgets/LinkStatic.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QPixmap CAboutDlg::ProgramIcon(int size) {
    QPixmap pixmap(size, size);
    // The transparent fill keeps the area outside the shapes see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 32-unit grid scaled by s; at size 64, s is 2 and the body spans 40
    // by 30 pixels from (6, 18).
    const qreal s = size / 32.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 90));
    p.drawRoundedRect(QRectF(3 * s, 9 * s, 20 * s, 15 * s), 3 * s, 3 * s);
    // A four-point shape at the body's right edge, narrow where it meets the body and wider
    // outward.
    p.drawPolygon(QPolygonF({QPointF(23 * s, 13 * s), QPointF(30 * s, 9 * s), QPointF(30 * s, 24 * s), QPointF(23 * s, 20 * s)}));
    p.setBrush(QColor(120, 190, 240));
    p.drawEllipse(QPointF(13 * s, 16.5 * s), 5 * s, 5 * s);
    p.setBrush(QColor(230, 40, 40));
    p.drawEllipse(QPointF(6.5 * s, 12 * s), 1.5 * s, 1.5 * s);
    return pixmap;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Dravelin のバージョン情報"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon(32));

    auto* product = new QLabel(QStringLiteral("Vesk Kavor V2.08"), this);
    auto* maker = new QLabel(QStringLiteral("Copyright (C) Vesk Soft"), this);
    m_homePage = new CLinkStatic(QString::fromUtf8(kHomePage), this);
    // The object names 1091 and 1092 let the links be found by those names.
    m_homePage->setObjectName(QStringLiteral("1091"));
    m_mail = new CLinkStatic(QString::fromUtf8(kMailAddress), this);
    m_mail->setObjectName(QStringLiteral("1092"));

    auto* links = new QGridLayout;
    links->addWidget(new QLabel(QString::fromUtf8("ホームページ："), this), 0, 0);
    links->addWidget(m_homePage, 0, 1);
    links->addWidget(new QLabel(QString::fromUtf8("メールアドレス："), this), 1, 0);
    links->addWidget(m_mail, 1, 1);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(maker);
    text->addLayout(links);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The box is fixed at the size the layout asks for, so it cannot be resized.
    setFixedSize(sizeHint());
}
