#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brisvane"));
    QApplication::setApplicationName(QStringLiteral("Brisvane"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brisvane"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
