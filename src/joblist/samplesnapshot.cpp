#include "joblist/samplesnapshot.h"

#include "services/settingsstore.h"
#include "services/failure.h"
#include "services/fileops.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

namespace tessarine {

namespace {

// Characters that cannot be a byte of the scrambled form (a hand-edited setting) count as "?".
constexpr int kUnknownCode = 63;

QByteArray keyBytes(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    if (bytes.isEmpty())
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    return bytes;
}

// Walks the codes with the key repeating cyclically: code i meets key byte i mod key length. Both routines
// let the window handle its events once per character, as every long walk on the window's thread does.
template <class Combine> QByteArray walkWithKey(const QByteArray& codes, const QByteArray& key, Combine combine)
{
    QByteArray out;
    out.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const int code = static_cast<unsigned char>(codes.at(i));
        const int keyCode = static_cast<unsigned char>(key.at(i % key.size()));
        out.append(static_cast<char>(combine(code, keyCode)));
        QCoreApplication::processEvents();
    }
    return out;
}

} // namespace

QString ScrambleText(const QString& text, const QString& key)
{
    const QByteArray scrambled = walkWithKey(text.toUtf8(), keyBytes(key), [](int code, int keyCode) {
        const int sum = code + keyCode;
        return sum > 255 ? sum - 255 : sum;
    });
    // One character per byte, codes 1..255: Latin-1 is exactly that mapping.
    return QString::fromLatin1(scrambled);
}

QString UnscrambleText(const QString& text, const QString& key)
{
    QByteArray codes;
    codes.reserve(text.size());
    for (const QChar c : text)
        codes.append(static_cast<char>(c.unicode() <= 255 ? c.unicode() : kUnknownCode));
    const QByteArray plain = walkWithKey(codes, keyBytes(key), [](int code, int keyCode) {
        const int difference = code - keyCode;
        return difference < 1 ? difference + 255 : difference;
    });
    return QString::fromUtf8(plain);
}

void SaveSamplesSnapshot(SettingsStore& settings, const QString& programFolder)
{
    const QString samples = programFolder + QStringLiteral("/Samples");
    QStringList paths;
    for (const QString& name : ListFilesInFolder(samples, QStringLiteral("*.*")))
        paths << samples + QLatin1Char('/') + name;
    settings.writeSetting(SettingKey::Snapshot, ScrambleText(paths.join(QLatin1Char('|')), snapshotKey()));
}

} // namespace tessarine
