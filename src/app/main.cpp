#include "app/application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    QApplication::setOrganizationName(QStringLiteral("Veldmark"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessarine"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessarine/tessarine.png")));

    tessarine::Application tessarine;
    tessarine.start();
    return QApplication::exec();
}
