#include "services/settingsstore.h"

#include "services/failure.h"

#include <QSettings>
#include <QStringList>

namespace tessarine {

namespace {

const QString kSection = QStringLiteral("Tessarine");

// The keys of the section that name the setting: keys are names whatever their case, and a file edited by
// hand may spell one otherwise (or twice). The catalogue's spelling comes first when the file holds it.
QStringList spellingsOf(QSettings& settings, SettingKey key)
{
    const QString name = settingKeyName(key);
    settings.beginGroup(kSection);
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    QStringList spellings;
    for (const QString& stored : keys)
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            spellings.insert(stored == name ? 0 : spellings.size(), stored);
    return spellings;
}

QString keyPath(const QString& keyName)
{
    return kSection + QLatin1Char('/') + keyName;
}

Failure refusedWrite(SettingKey key, const QString& fileName)
{
    return Failure(FailureNumber::PermissionDenied,
                   QStringLiteral("Cannot write the setting %1 to %2").arg(settingKeyName(key), fileName));
}

} // namespace

SettingsStore::SettingsStore()
    : m_fileName(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veldmark")).fileName())
{
}

SettingsStore::SettingsStore(const QString& iniFilePath) : m_fileName(iniFilePath) {}

SettingsStore::~SettingsStore() = default;

std::unique_ptr<QSettings> SettingsStore::open() const
{
    return std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
}

QString SettingsStore::readSetting(SettingKey key, const QString& defaultValue) const
{
    const auto settings = open();
    // Another running copy may have written since our last look.
    settings->sync();
    const QStringList spellings = spellingsOf(*settings, key);
    if (spellings.isEmpty())
        return defaultValue;
    const QVariant value = settings->value(keyPath(spellings.first()));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited line with unquoted commas reads as a list; give back the text as it stands.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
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
    return readSetting(key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::writeSetting(SettingKey key, const QString& value)
{
    const auto settings = open();
    // Ask before changing anything: a value handed to QSettings and then refused would stay pending in its
    // shared cache, be read back as if stored and be written later behind the caller's back.
    if (!settings->isWritable())
        throw refusedWrite(key, m_fileName);
    // The value replaces the key however the file spells it, so that no key stands twice.
    for (const QString& spelling : spellingsOf(*settings, key))
        if (spelling != settingKeyName(key))
            settings->remove(keyPath(spelling));
    settings->setValue(keyPath(settingKeyName(key)), value);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw refusedWrite(key, m_fileName);
}

QString SettingsStore::fileName() const
{
    return m_fileName;
}

} // namespace tessarine
