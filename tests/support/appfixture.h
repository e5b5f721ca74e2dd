#pragma once
// Tessarine's window program for tests: a program folder (Samples/, HAND-M.CUR, x/o.cjs as a test puts them),
// a real settings file and the scripted dialogs, all in one temporary folder. The program folder is handed to
// the program through TESSARINE_DATA_DIR for the fixture's lifetime.

#include "app/application.h"
#include "app/mainwindow.h"
#include "services/settingkeys.h"
#include "services/settingsstore.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace tessarine {

class AppFixture {
public:
    enum class Store { Writable, RefusesWrites };

    // RefusesWrites puts the settings file below a plain file, so that every write fails (also for root,
    // who would write a read-only file) and every read gives its default.
    explicit AppFixture(Store store = Store::Writable) {
        QDir().mkpath(programFolder());
        if (store == Store::RefusesWrites) {
            QFile blocker(m_dir.filePath(QStringLiteral("config")));
            if (blocker.open(QIODevice::WriteOnly))
                blocker.close();
        } else {
            QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
        }
        m_iniFile = m_dir.filePath(QStringLiteral("config/Veldmark.ini"));
        settings = std::make_unique<SettingsStore>(m_iniFile);
        qputenv("TESSARINE_DATA_DIR", QFile::encodeName(programFolder()));
    }
    ~AppFixture() {
        app.reset();
        settings.reset();
        qunsetenv("TESSARINE_DATA_DIR");
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    QString root() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.filePath(QStringLiteral("program")); }
    QString iniFile() const { return m_iniFile; }

    // Writes a file below the program folder (folders made as needed); returns its full path.
    QString programFile(const QString& relative, const QByteArray& content) const {
        const QString path = programFolder() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    // A stored value as the file holds it, read afresh; a null QString when the key is missing.
    QString stored(SettingKey key) const { return stored(settingKeyName(key)); }
    // The same for a key named as text (tables of "key=value" pairs).
    QString stored(const QString& keyName) const {
        QSettings file(m_iniFile, QSettings::IniFormat);
        const QVariant value = file.value(QStringLiteral("Tessarine/") + keyName);
        return value.isValid() ? value.toString() : QString();
    }
    // Puts "key=value" pairs straight into the file, as an earlier run or a hand edit leaves them.
    void storeInFile(const QStringList& pairs) const {
        QSettings file(m_iniFile, QSettings::IniFormat);
        for (const QString& pair : pairs)
            file.setValue(QStringLiteral("Tessarine/") + pair.section(QLatin1Char('='), 0, 0),
                          pair.section(QLatin1Char('='), 1));
    }
    // The keys the file holds, in the order QSettings lists them.
    QStringList storedKeys() const {
        QSettings file(m_iniFile, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Tessarine"));
        return file.childKeys();
    }

    // A new program on the same store and dialogs (the previous one is ended first), Form_Load run.
    Application& load() {
        renew();
        app->load();
        return *app;
    }
    // The same, and the window shown.
    Application& start() {
        renew();
        app->start();
        return *app;
    }
    const Form1Controls& ui() const { return app->window().ui(); }

    std::unique_ptr<SettingsStore> settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<Application> app;

private:
    // Ends the previous program before making the next one on the same store and dialogs.
    void renew() {
        app.reset();
        app = std::make_unique<Application>(*settings, dialogs);
    }

    QTemporaryDir m_dir;
    QString m_iniFile;
};

} // namespace tessarine
