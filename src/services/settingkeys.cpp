/*
 * Turns a setting key into the exact name stored in the settings file, with one case per
 * enumerator spelling it just as the enumerator reads.
 */
#include "services/settingkeys.h"

namespace tessarine {

QString settingKeyName(SettingKey key)
{
    // There is no default label, so a compiler's switch warning can flag an enumerator added
    // without its name.
    switch (key) {
    case SettingKey::txtRows: return QStringLiteral("txtRows");
    case SettingKey::txtCols: return QStringLiteral("txtCols");
    case SettingKey::Text3: return QStringLiteral("Text3");
    case SettingKey::Option1: return QStringLiteral("Option1");
    case SettingKey::Option2: return QStringLiteral("Option2");
    case SettingKey::Option21: return QStringLiteral("Option21");
    case SettingKey::Option22: return QStringLiteral("Option22");
    case SettingKey::Option3: return QStringLiteral("Option3");
    case SettingKey::Option4: return QStringLiteral("Option4");
    case SettingKey::Slider1: return QStringLiteral("Slider1");
    case SettingKey::LastFolderDot: return QStringLiteral("LastFolderDot");
    case SettingKey::LastFolder: return QStringLiteral("LastFolder");
    case SettingKey::Extension: return QStringLiteral("Extension");
    case SettingKey::Snapshot: return QStringLiteral("Snapshot");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int, and gives an
    // empty name.
    return {};
}

} // namespace tessarine
