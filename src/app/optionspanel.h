#pragma once
// The options panel: what the option controls of Form1 do when the user changes them. Every change is
// stored at once (option pairs first key first), and the frame that depends on an option is enabled or
// disabled with it. The panel keeps no copy of the options: the controls are the state, the split run reads
// them when it needs them.

#include "services/settingkeys.h"

#include <QObject>
#include <QString>

namespace tessarine {

class Dialogs;
class SettingsStore;
struct Form1Controls;

class OptionsPanel : public QObject {
    Q_OBJECT
public:
    OptionsPanel(const Form1Controls& ui, SettingsStore& settings, Dialogs& dialogs,
                 QObject* parent = nullptr);

    // Option buttons: run when the button becomes selected, and when the selected button is clicked again.
    void Option1_Click();
    void Option2_Click();
    void Option21_Click();
    void Option22_Click();
    void Option3_Click();
    void Option4_Click();

    // Text boxes: run on every change of the text, typed or set; each stores the whole text as it stands.
    void txtRows_Change();
    void txtCols_Change();
    void Text3_Change();

    // Slider1: the caption of Frame4 follows the value ("50%"), and the value is stored.
    void Slider1_Change();

    // "...": picks the output folder, opened at the folder picked last.
    void PushButton3_Click();
    // The "?" hints of the method and the quality frames.
    void PushButton7_Click();
    void PushButton8_Click();

    // The hint texts.
    static QString methodHint();
    QString qualityHint() const;

private:
    // Stores one value for the handler. A refused write is reported with the handler's location and the
    // statement's line; while writes keep failing only the first is reported, so typing into a box of a
    // read-only store shows one box and not one per keystroke. The control keeps its new state either way.
    void store(const char* handler, int line, SettingKey key, const QString& value);
    void storeMethod(const char* handler);
    void storeQualityMode(const char* handler);
    void storeOutputPlace(const char* handler);

    const Form1Controls& m_ui;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    bool m_writeFailing = false;
};

} // namespace tessarine
