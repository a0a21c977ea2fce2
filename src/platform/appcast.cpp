/*
 * Pulls the first item out of an appcast feed with a streaming XML reader. readFirstAppcastItem
 * finds the item and hands the reader to readItem, which collects raw texts first and settles the
 * fallbacks between elements and enclosure attributes at the end. Links pass through webLink, so
 * an unusable one becomes an empty URL instead of an error.
 */
#include "appcast.h"

#include <QXmlStreamReader>
#include <stdexcept>

namespace ombrix::platform {

QUrl webLink(const QString &text, const QUrl &base)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    if (url.isRelative())
        url = base.resolved(url);
    // The scheme is checked after resolving, because a relative link such as notes.html takes its
    // scheme and host from the base.
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return {};
    return url;
}

namespace {

// Reads the children of one <item>; the reader stands on its start tag.
AppcastItem readItem(QXmlStreamReader &xml, const QUrl &feedUrl)
{
    AppcastItem item;
    QString enclosureVersion, enclosureShort, enclosureUrl, link, releaseNotes, shortVersion;
    bool haveVersion = false;
    // The loop ends at the item's end tag. Each branch must consume its child completely, or the
    // next call would step into that child's own children.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.qualifiedName();
        if (name == QLatin1String("title")) {
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("link")) {
            link = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("sparkle:version")) {
            const QString v = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // The first sparkle:version wins even when it is empty, which is why a flag records it
            // rather than the text.
            if (!haveVersion) {
                item.version = v;
                haveVersion = true;
            }
        } else if (name == QLatin1String("sparkle:shortVersionString")) {
            shortVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("sparkle:releaseNotesLink")) {
            releaseNotes = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            // Once an enclosure has given a URL, later ones are ignored, so the URL and both
            // versions come from the same enclosure.
            if (enclosureUrl.isEmpty()) {
                enclosureUrl = attrs.value(QLatin1String("url")).toString();
                enclosureVersion = attrs.value(QLatin1String("sparkle:version")).toString();
                enclosureShort = attrs.value(QLatin1String("sparkle:shortVersionString")).toString();
            }
            // Reading attributes does not move the reader, so the element still has to be skipped.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (!haveVersion)
        item.version = enclosureVersion;
    if (shortVersion.isEmpty())
        shortVersion = enclosureShort;
    item.displayVersion = shortVersion.trimmed().isEmpty() ? item.version.trimmed() : shortVersion.trimmed();
    item.releaseNotesUrl = webLink(releaseNotes, feedUrl);
    item.downloadUrl = webLink(enclosureUrl, feedUrl);
    // The item's plain link stands in when the enclosure has no usable web address.
    if (item.downloadUrl.isEmpty())
        item.downloadUrl = webLink(link, feedUrl);
    return item;
}

} // namespace

std::optional<AppcastItem> readFirstAppcastItem(const QByteArray &feed, const QUrl &feedUrl)
{
    QXmlStreamReader xml(feed);
    // Prefixes are matched as written, so a feed that forgets to declare the
    // sparkle namespace still reads.
    xml.setNamespaceProcessing(false);
    // Returning at the end of the first item leaves the rest of the feed unparsed, so malformed
    // XML after it goes unnoticed.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == QLatin1String("item")) {
            AppcastItem item = readItem(xml, feedUrl);
            if (xml.hasError())
                break;
            return item;
        }
    }
    // Reached both when the search itself hits bad XML and when readItem stopped on it.
    if (xml.hasError())
        throw std::runtime_error("Update feed is not valid XML: " + xml.errorString().toStdString() + " (line "
                                 + std::to_string(xml.lineNumber()) + ")");
    return std::nullopt;
}

} // namespace ombrix::platform
