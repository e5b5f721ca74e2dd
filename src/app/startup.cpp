#include "app/startup.h"

#include "app/mainwindow.h"
#include "services/settingsstore.h"
#include "joblist/joblistview.h"
#include "joblist/samplesnapshot.h"
#include "platform/cursorfile.h"
#include "platform/skin.h"
#include "services/conversions.h"
#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/fileops.h"
#include "services/programfolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <vector>

namespace tessarine {

namespace {

constexpr int kMaxTitleLength = 40;
constexpr int kInvalidPropertyValue = 380;
// Width of the list's column: 7000 twips.
constexpr int kColumnWidth = 467;

// Selects or clears an option button. A selected button of an exclusive group cannot be cleared by itself,
// so the group rule is lifted for that moment; selecting a button clears the other of its group as usual.
void setOptionSelected(QRadioButton* button, bool selected) {
    if (selected) {
        button->setChecked(true);
        return;
    }
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

QString pathBesideProgram(const QString& relative) {
    return programFolder() + QLatin1Char('/') + relative;
}

// `desktop` when that folder exists; otherwise the user's pictures folder when it exists, or else home. Each ends
// in "/", as GetDesktopFolder's does.
QString existingFolderOr(const QString& desktop) {
    if (QFileInfo(desktop).isDir())
        return desktop;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString productName() {
    return QStringLiteral("Tessarine");
}

QString AppTitleFor(const QString& name) {
    QString title = name;
    bool cut = false;
    while (!cut || title.size() > kMaxTitleLength) {
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break;
        title.truncate(space);
        cut = true;
    }
    // A name that starts with its only space would leave nothing; keep the name itself then.
    if (title.trimmed().isEmpty())
        title = name.trimmed();
    title.truncate(kMaxTitleLength);
    return title;
}

StartUp::StartUp(MainWindow& window, SettingsStore& settings, Dialogs& dialogs)
    : m_window(window), m_settings(settings), m_dialogs(dialogs), m_desktopFolder(&GetDesktopFolder) {}

void StartUp::SetAppTitle() {
    m_dialogs.setApplicationTitle(AppTitleFor(productName()));
}

void StartUp::ApplySkin() {
    const QString skinPath = pathBesideProgram(QStringLiteral("x/o.cjs"));
    // Only a regular file counts: a pipe of that name is never opened.
    if (!IsRegularFile(skinPath))
        return;
    m_window.setControlBackgrounds(
        m_window.style()->standardPalette().color(QPalette::Active, QPalette::Button));
    Skin::load(skinPath).applyTo(&m_window);
}

void StartUp::Form_Load() {
    const Form1Controls& ui = m_window.ui();
    ErrorTrap trap(m_dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("Form_Load")));

    trap.step(100, [&] { ApplySkin(); });
    const QString cursorPath = pathBesideProgram(QStringLiteral("HAND-M.CUR"));
    // Only a regular file counts as the cursor file: a pipe of that name would keep start-up waiting for a
    // writer for ever, and a device may act when opened.
    if (trap.test(102, [&] { return FileExists(cursorPath) && IsRegularFile(cursorPath); }))
        trap.step(104, [&] { m_window.setCustomPointerImage(LoadCursorFile(cursorPath)); });
    trap.step(106, [&] {
        m_window.setWindowTitle(productName());
        m_window.setWindowIcon(QIcon(QStringLiteral(":/tessarine/tessarine.png")));
        SetAppTitle();
    });
    if (trap.test(108, [&] { return m_settings.readSetting(SettingKey::Snapshot, "").isEmpty(); }))
        trap.step(108, [&] { SaveSamplesSnapshot(m_settings, programFolder()); });
    trap.step(128, [&] { ui.ListView1->setHeaderLabels({QStringLiteral("JPG Files")}); });
    trap.step(130, [&] { ui.ListView1->setColumnWidth(0, kColumnWidth); });

    // Restoring runs none of the option handlers: the store already holds what is restored (or nothing, and
    // then the defaults stand), and the frames' enabled states are set explicitly below.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* control :
         std::initializer_list<QObject*>{ui.Text3, ui.txtRows, ui.txtCols, ui.Slider1, ui.Option1, ui.Option2,
                                         ui.Option21, ui.Option22, ui.Option3, ui.Option4})
        blockers.push_back(std::make_unique<QSignalBlocker>(control));
    // One option button restored from its stored truth value.
    const auto restoreOption = [&](int line, QRadioButton* button, SettingKey key, const char* defaultValue) {
        trap.step(line,
                  [&] { setOptionSelected(button, truthValue(m_settings.readSetting(key, defaultValue))); });
    };

    // The default comes first: when the desktop folder cannot be determined the whole step fails. Where there is
    // no desktop folder, a first start takes the pictures folder, or home, and stores it: the box then names the
    // folder the tiles really go to, also after a desktop folder appears.
    trap.step(132, [&] {
        const QString desktop = m_desktopFolder();
        const QString folder = existingFolderOr(desktop);
        const QString text = m_settings.readSetting(SettingKey::Text3, folder);
        ui.Text3->setText(text);
        if (folder != desktop && text == folder)
            m_settings.writeSetting(SettingKey::Text3, folder);
    });
    trap.step(134, [&] { ui.txtRows->setText(m_settings.readSetting(SettingKey::txtRows, "2")); });
    trap.step(136, [&] { ui.txtCols->setText(m_settings.readSetting(SettingKey::txtCols, "3")); });
    restoreOption(138, ui.Option21, SettingKey::Option21, "1");
    restoreOption(140, ui.Option22, SettingKey::Option22, "0");
    trap.step(142, [&] {
        const int quality = wholeNumber(m_settings.readSetting(SettingKey::Slider1, "85"));
        if (quality < ui.Slider1->minimum() || quality > ui.Slider1->maximum())
            throw Failure(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
        ui.Slider1->setValue(quality);
    });
    trap.step(144, [&] { ui.Frame4->setTitle(QString::number(ui.Slider1->value()) + QLatin1Char('%')); });
    if (trap.test(146, [&] { return ui.Option21->isChecked(); }))
        trap.step(148, [&] { ui.Frame4->setEnabled(false); });
    else if (trap.test(150, [&] { return ui.Option22->isChecked(); }))
        trap.step(152, [&] { ui.Frame4->setEnabled(true); });
    restoreOption(154, ui.Option1, SettingKey::Option1, "0");
    restoreOption(156, ui.Option2, SettingKey::Option2, "1");
    restoreOption(158, ui.Option3, SettingKey::Option3, "1");
    restoreOption(160, ui.Option4, SettingKey::Option4, "0");
    if (trap.test(162, [&] { return ui.Option3->isChecked(); }))
        trap.step(164, [&] { ui.Frame2->setEnabled(true); });
    else
        trap.step(166, [&] { ui.Frame2->setEnabled(false); });
}

} // namespace tessarine
