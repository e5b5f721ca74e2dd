#pragma once
// Every key Tessarine keeps in its settings store, in one place: a misspelt key does not compile.

#include <QString>

namespace tessarine {

enum class SettingKey {
    txtRows,
    txtCols,
    Text3,
    Option1,
    Option2,
    Option21,
    Option22,
    Option3,
    Option4,
    Slider1,
    LastFolderDot,
    LastFolder,
    Extension,
    Snapshot,
};

// The key's name as stored in the file (the enumerator's own name).
QString settingKeyName(SettingKey key);

} // namespace tessarine
