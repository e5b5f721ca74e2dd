#pragma once
// The recorded list of sample pictures: the full paths of the files in the Samples folder, joined by "|",
// kept scrambled in the setting "Snapshot".

#include <QString>

namespace tessarine {

class SettingsStore;

// The key both scrambling routines use.
inline QString snapshotKey()
{
    return QStringLiteral("quorvane");
}

// Reversible scrambling over the text's UTF-8 bytes (each byte 1..255). The scrambled form holds one
// character per byte (codes U+0001..U+00FF), so the store can keep it as a text.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);

// Records every file of <programFolder>/Samples in "Snapshot". Throws Failure when the store refuses.
void SaveSamplesSnapshot(SettingsStore& settings, const QString& programFolder);

} // namespace tessarine
