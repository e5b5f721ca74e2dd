#include "app/application.h"
#include "engine/otherformats/qtpicturereader.h"
#include "engine/picture/otherpicturereaders.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a long plug-in message; one line says what is needed instead.
bool hasGraphicalSession()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[]) {
    if (!hasGraphicalSession()) {
        std::fputs("tessarine: no graphical session (DISPLAY is not set); start it from a desktop, "
                   "or under xvfb-run for a virtual one\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    // The window links Qt's GUI library anyway: it reads other formats itself, not through the module.
    tessarine::UseOtherPictureReader(&tessarine::QtPictureReader::instance());
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    QApplication::setOrganizationName(QStringLiteral("Veldmark"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tessarine.Tessarine"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessarine/tessarine.png")));

    tessarine::Application tessarine;
    tessarine.start();
    tessarine.openPaths(QApplication::arguments().mid(1));
    return QApplication::exec();
}
