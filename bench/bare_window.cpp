// The yardstick for the wizard's start-up: a Qt Widgets program showing one plain window of
// the wizard's size, and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(438, 300);
    window.show();
    return application.exec();
}
