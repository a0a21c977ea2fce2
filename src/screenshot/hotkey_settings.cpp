/*
 * Keeps the screenshot hotkey choice in a small text file and turns it into a key registration.
 * The stored value is one of the strings in kHotkeyChoices; loading replaces anything else by
 * kDefaultHotkey, while saving writes what it is given without checking.
 */
#include "hotkey_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ombrix::screenshot {

// Same order as kHotkeyChoices, so a position in this list matches the result of hotkeyIndex.
QStringList hotkeyLabels()
{
    QStringList out;
    for (const auto &c : kHotkeyChoices)
        out << QString::fromUtf8(c.label);
    return out;
}

int hotkeyIndex(const QString &value)
{
    for (std::size_t i = 0; i < kHotkeyChoices.size(); ++i)
        if (value == QLatin1String(kHotkeyChoices[i].value))
            return int(i);
    return -1;
}

QString defaultHotkeyConfigFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("ombrix_hotkey.txt"));
}

QString loadHotkeyType(const QString &configFile)
{
    QFile file(configFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString::fromLatin1(kDefaultHotkey);
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    // readAll() gives no sign of failure itself and may return part of the file, so the error
    // state is asked afterwards.
    if (file.error() != QFileDevice::NoError)
        return QString::fromLatin1(kDefaultHotkey);
    // Exact case: "alt+a" is not a choice.
    return hotkeyIndex(text) >= 0 ? text : QString::fromLatin1(kDefaultHotkey);
}

std::optional<QString> saveHotkeyType(const QString &configFile, const QString &value)
{
    const QString dir = QFileInfo(configFile).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create the folder ") + QDir::toNativeSeparators(dir);
    QSaveFile file(configFile);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = value.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // commit() flushes to disk before renaming over the old file.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// An unknown value ends in the last branch, Control + Alt + A, whereas loadHotkeyType falls back
// to F1; the two defaults differ.
platform::HotKey hotKeyFor(const QString &value, const std::string &identifier)
{
    platform::HotKey key;
    key.systemScope = true;
    key.identifier = identifier;
    if (value == QLatin1String("F1")) {
        key.virtualKey = platform::kVkF1;
        key.modifiers = platform::ModNone;
    } else if (value == QLatin1String("Alt+A")) {
        key.virtualKey = 'A';
        key.modifiers = platform::ModAlt;
    } else {
        key.virtualKey = 'A';
        key.modifiers = platform::ModControl | platform::ModAlt;
    }
    return key;
}

} // namespace ombrix::screenshot
