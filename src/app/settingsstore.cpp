/*
 * Keeps settings in an INI file through QSettings, each key under the Tessarine section. Reads
 * sync first and return the stored text or the given default, with int and bool defaults turned
 * into text. Writes sync at once and throw a Failure when the file could not be written.
 */
#include "app/settingsstore.h"

#include "services/failure.h"

#include <QSettings>

namespace tessarine {

namespace {
const QString kSection = QStringLiteral("Tessarine/");
}

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veldmark")))
{
}

SettingsStore::SettingsStore(const QString& iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readSetting(SettingKey key, const QString& defaultValue) const
{
    // Another running copy may have written since our last look.
    m_settings->sync();
    const QVariant value = m_settings->value(kSection + settingKeyName(key));
    // A stored empty string is valid and is returned as it is, not replaced by the default.
    return value.isValid() ? value.toString() : defaultValue;
}

QString SettingsStore::readSetting(SettingKey key, const char* defaultValue) const
{
    return readSetting(key, QString::fromUtf8(defaultValue));
}

QString SettingsStore::readSetting(SettingKey key, int defaultValue) const
{
    return readSetting(key, QString::number(defaultValue));
}

QString SettingsStore::readSetting(SettingKey key, bool defaultValue) const
{
    // Bool defaults take the stored words "True" and "False".
    return readSetting(key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::writeSetting(SettingKey key, const QString& value)
{
    m_settings->setValue(kSection + settingKeyName(key), value);
    m_settings->sync();
    // status() reports on the sync just done, so an unwritable file becomes a PermissionDenied
    // Failure naming the key and the file.
    if (m_settings->status() != QSettings::NoError)
        throw Failure(FailureNumber::PermissionDenied,
                      QStringLiteral("Cannot write the setting %1 to %2").arg(settingKeyName(key), fileName()));
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

} // namespace tessarine
