#include "engine/picture/otherpicturereaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace tessarine {

namespace {

std::atomic<const OtherPictureReader*> g_reader{nullptr};
std::once_flag g_moduleTried;

// The module's path: the running program's folder as the kernel knows it, so that nothing from the environment
// or the working folder decides what is loaded.
QString modulePath()
{
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/" TESSARINE_MODULE_FOLDER)
                           + QStringLiteral("/libtessarine-otherformats.so"));
}

const OtherPictureReader* loadModule()
{
    const QByteArray path = QFile::encodeName(modulePath());
    // Never closed: the reader and the pictures it makes live in it until the program ends.
    void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "Tessarine cannot read pictures other than JPEG: %s\n", dlerror());
        return nullptr;
    }
    using Entry = const OtherPictureReader* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, TESSARINE_OTHER_PICTURE_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "Tessarine cannot read pictures other than JPEG: %s is of another version\n",
                     path.constData());
        return nullptr;
    }
    return entry();
}

} // namespace

const OtherPictureReader* FindOtherPictureReader()
{
    if (const OtherPictureReader* reader = g_reader.load(std::memory_order_acquire))
        return reader;
    std::call_once(g_moduleTried, [] {
        if (!g_reader.load(std::memory_order_acquire))
            g_reader.store(loadModule(), std::memory_order_release);
    });
    return g_reader.load(std::memory_order_acquire);
}

void UseOtherPictureReader(const OtherPictureReader* reader)
{
    g_reader.store(reader, std::memory_order_release);
}

} // namespace tessarine
