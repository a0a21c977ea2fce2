#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace ombrix::platform {

// What the updater needs from an appcast item.
struct AppcastItem {
    QString title;
    // sparkle:version of the item (the element, else the enclosure's attribute).
    QString version;
    // sparkle:shortVersionString when the feed gives one, else `version`.
    QString displayVersion;
    // Web links only (http/https), resolved against the feed's address; empty
    // when the feed gives none or a link of another scheme.
    QUrl releaseNotesUrl;
    QUrl downloadUrl;
};

// The first <item> of an appcast feed in document order, or nullopt when the
// feed has none. Throws std::runtime_error when the XML is malformed before the
// end of that item.
std::optional<AppcastItem> readFirstAppcastItem(const QByteArray &feed, const QUrl &feedUrl);

// `text` as a link the system may open: resolved against `base`, and only when
// its scheme is http or https (a feed must not be able to start other handlers).
QUrl webLink(const QString &text, const QUrl &base);

} // namespace ombrix::platform
