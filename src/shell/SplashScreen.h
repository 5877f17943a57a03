#pragma once

#include <QWidget>

// The splash window shown while the shell starts: borderless, on top, centred, a picture of
// 300 × 180 in a panel. A click hides it early; the first showing of the main window hides
// it otherwise.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    static QPixmap picture(); // 300 × 180, drawn here

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
