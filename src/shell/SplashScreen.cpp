#include "SplashScreen.h"

#include "AccessibleFactory.h"
#include "AccessibleWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int PictureWidth = 300;
constexpr int PictureHeight = 180;
} // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    installAccessibleFactory<SplashScreen, AccessibleWindow>();
    setObjectName(QStringLiteral("SplashForm"));
    // Heard while the desk starts: what starts, not an unnamed panel and picture.
    setAccessibleName(QStringLiteral("Телефонный справочник Quorvex: запуск"));
    setFixedSize(PictureWidth + 2, PictureHeight + 2);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAccessibleName(QStringLiteral("Quorvex"));
    image->setFrameShape(QFrame::Box);
    image->setGeometry(0, 0, width(), height());
    image->setPixmap(picture());
    image->setAlignment(Qt::AlignCenter);
    image->setAttribute(Qt::WA_TransparentForMouseEvents); // a click reaches the window
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QPixmap SplashScreen::picture() {
    QPixmap pixmap(PictureWidth, PictureHeight);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, PictureHeight);
    sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(1, QColor(0x0b, 0x1f, 0x3a));
    // A new pixmap holds undefined pixels, so the gradient has to cover all of it first.
    painter.fillRect(pixmap.rect(), sky);

    // A handset drawn as two rounded ends and a bar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawRoundedRect(QRectF(26, 44, 56, 16), 8, 8);
    painter.drawRoundedRect(QRectF(22, 40, 18, 30), 8, 8);
    painter.drawRoundedRect(QRectF(68, 40, 18, 30), 8, 8);

    // Text is drawn with the pen, which was switched off for the handset's shapes.
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"), 22, QFont::Bold);
    painter.setFont(title);
    painter.drawText(QRect(100, 30, 190, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quorvex"));
    QFont subtitle(QStringLiteral("DejaVu Sans"), 10);
    painter.setFont(subtitle);
    painter.drawText(QRect(100, 70, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Телефонный справочник"));
    painter.setPen(QColor(0xc8, 0xd6, 0xe8));
    painter.drawText(QRect(10, 140, 280, 30), Qt::AlignCenter,
                     QStringLiteral("Версия %1.%2 — загрузка...")
                         .arg(QUORVEX_VERSION_MAJOR)
                         .arg(QUORVEX_VERSION_MINOR));
    return pixmap;
}

void SplashScreen::mousePressEvent(QMouseEvent* event) {
    hide();
    event->accept();
}
