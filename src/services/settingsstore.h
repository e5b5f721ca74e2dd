#pragma once
// The settings store: text values under organisation "Veldmark", section [Tessarine], in an INI file in the
// user's configuration folder. Readers give their own defaults; every write is on disk before writeSetting
// returns, and a write the store refuses throws a Failure and leaves nothing behind, neither in the file nor in
// memory. Values are never cached: each read asks the file, so another running copy's writes are seen at once.

#include "services/settingkeys.h"

#include <QString>
#include <memory>

class QSettings;

namespace tessarine {

class SettingsStore {
public:
    // The user's store: Veldmark.ini in the configuration folder ($XDG_CONFIG_HOME or ~/.config).
    SettingsStore();
    // A store kept in the given INI file (tests point this at a temporary folder).
    explicit SettingsStore(const QString& iniFilePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or the default turned into text: 85 gives "85", false gives "False". Keys are names
    // whatever their case: "txtrows" written by hand is read as txtRows (the catalogue's spelling first when
    // the file holds both).
    QString readSetting(SettingKey key, const QString& defaultValue) const;
    QString readSetting(SettingKey key, const char* defaultValue) const;
    QString readSetting(SettingKey key, int defaultValue) const;
    QString readSetting(SettingKey key, bool defaultValue) const;

    // Stores the value under the catalogue's spelling, replacing any earlier one however the file spells its
    // key; throws Failure when the store refuses the write.
    void writeSetting(SettingKey key, const QString& value);

    QString fileName() const;

private:
    // A fresh view of the file for one read or write: a refused write must not linger in a long-lived object.
    std::unique_ptr<QSettings> open() const;

    QString m_fileName;
};

} // namespace tessarine
