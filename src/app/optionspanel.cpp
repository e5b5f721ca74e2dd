#include "app/optionspanel.h"

#include "app/mainwindow.h"
#include "services/settingsstore.h"
#include "services/dialogs.h"
#include "services/errortrap.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace tessarine {

namespace {

QString stateText(const QRadioButton* button) {
    return button->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
}

QString form1Location(const char* handler) {
    return ErrorTrap::location(QStringLiteral("Form1"), QLatin1String(handler));
}

} // namespace

OptionsPanel::OptionsPanel(const Form1Controls& ui, SettingsStore& settings, Dialogs& dialogs,
                           QObject* parent)
    : QObject(parent), m_ui(ui), m_settings(settings), m_dialogs(dialogs) {}

void OptionsPanel::store(const char* handler, int line, SettingKey key, const QString& value) {
    try {
        m_settings.writeSetting(key, value);
        // A success ends a run of failures, so the next refused write is reported again.
        m_writeFailing = false;
    } catch (const Failure& failure) {
        // Only the first failure of a run shows a box; the flag is set either way.
        if (!m_writeFailing)
            m_dialogs.errorBox(ErrorTrap::reportText(failure.description(), form1Location(handler), line));
        m_writeFailing = true;
    }
}

void OptionsPanel::storeMethod(const char* handler) {
    // Both buttons of the pair are stored, because selecting one clears the other and the store
    // must hold both states.
    store(handler, 100, SettingKey::Option1, stateText(m_ui.Option1));
    store(handler, 102, SettingKey::Option2, stateText(m_ui.Option2));
}

void OptionsPanel::storeQualityMode(const char* handler) {
    store(handler, 100, SettingKey::Option21, stateText(m_ui.Option21));
    store(handler, 102, SettingKey::Option22, stateText(m_ui.Option22));
}

void OptionsPanel::storeOutputPlace(const char* handler) {
    store(handler, 100, SettingKey::Option3, stateText(m_ui.Option3));
    store(handler, 102, SettingKey::Option4, stateText(m_ui.Option4));
}

void OptionsPanel::Option1_Click() {
    storeMethod("Option1_Click");
}

void OptionsPanel::Option2_Click() {
    storeMethod("Option2_Click");
}

void OptionsPanel::Option21_Click() {
    storeQualityMode("Option21_Click");
    // Smart-Detect selected means the fixed-quality slider frame no longer applies.
    m_ui.Frame4->setEnabled(false);
}

void OptionsPanel::Option22_Click() {
    storeQualityMode("Option22_Click");
    m_ui.Frame4->setEnabled(true);
}

void OptionsPanel::Option3_Click() {
    storeOutputPlace("Option3_Click");
    // Both handlers read Option3 instead of assuming which was clicked, so a repeated click on
    // either button still leaves Frame2 right.
    m_ui.Frame2->setEnabled(m_ui.Option3->isChecked());
}

void OptionsPanel::Option4_Click() {
    storeOutputPlace("Option4_Click");
    m_ui.Frame2->setEnabled(m_ui.Option3->isChecked());
}

void OptionsPanel::txtRows_Change() {
    store("txtRows_Change", 100, SettingKey::txtRows, m_ui.txtRows->text());
}

void OptionsPanel::txtCols_Change() {
    store("txtCols_Change", 100, SettingKey::txtCols, m_ui.txtCols->text());
}

void OptionsPanel::Text3_Change() {
    store("Text3_Change", 100, SettingKey::Text3, m_ui.Text3->text());
}

void OptionsPanel::Slider1_Change() {
    const QString value = QString::number(m_ui.Slider1->value());
    // The caption is set before the store, so it follows the slider even when the write fails;
    // value 85 gives "85%".
    m_ui.Frame4->setTitle(value + QLatin1Char('%'));
    store("Slider1_Change", 102, SettingKey::Slider1, value);
}

void OptionsPanel::PushButton3_Click() {
    ErrorTrap trap(m_dialogs, form1Location("PushButton3_Click"));
    QString folder;
    trap.step(100, [&] {
        const QString start = m_settings.readSetting(SettingKey::LastFolderDot, "");
        folder = m_dialogs.browseForFolder(QStringLiteral("Please select folder:"), start);
    });
    // An empty result ends the handler, leaving Text3 and the remembered folder as they were.
    if (trap.test(102, [&] { return folder.isEmpty(); }))
        return;
    // Setting the text stores Text3 through Text3_Change.
    trap.step(104, [&] {
        m_ui.Text3->setText(folder);
        m_settings.writeSetting(SettingKey::LastFolderDot, folder);
    });
}

QString OptionsPanel::methodHint() {
    return QStringLiteral("Please try different methods depending on size of your files.");
}

QString OptionsPanel::qualityHint() const {
    // The hint is built from the captions themselves, so "Fixed Quality:" reads "Fixed Quality"
    // with its colon removed; the two paragraphs are separated by two CR LF pairs.
    return m_ui.Option21->text() +
           QStringLiteral(" will automatically detect the image quality of each input JPG file and use this "
                          "information to create a similar quality output JPG file.") +
           QStringLiteral("\r\n\r\n") + QString(m_ui.Option22->text()).remove(QLatin1Char(':')) +
           QStringLiteral(" will use the same image quality for every output JPG file.");
}

void OptionsPanel::PushButton7_Click() {
    ErrorTrap trap(m_dialogs, form1Location("PushButton7_Click"));
    trap.step(100, [&] { m_dialogs.plainMessage(methodHint()); });
}

void OptionsPanel::PushButton8_Click() {
    ErrorTrap trap(m_dialogs, form1Location("PushButton8_Click"));
    trap.step(100, [&] { m_dialogs.plainMessage(qualityHint()); });
}

} // namespace tessarine
