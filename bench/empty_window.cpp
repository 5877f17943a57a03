// The startup baseline: an empty Qt Widgets program that shows its window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvex bench empty window"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
