/*
 * Opens links through a replaceable opener and turns failures, exceptions included, into
 * diagnostic lines.
 */
#include "link_opener.h"

#include "common/diag.h"

#include <QDesktopServices>
#include <exception>

namespace ombrix::forms {

namespace {
// Not owned: whoever installs an opener must keep it alive until it is replaced or reset with
// nullptr.
LinkOpener *g_override = nullptr;
}

bool DesktopLinkOpener::open(const QUrl &url, QString *error)
{
    if (QDesktopServices::openUrl(url))
        return true;
    if (error)
        *error = QStringLiteral("no default handler could open ") + url.toDisplayString();
    return false;
}

LinkOpener &linkOpener()
{
    static DesktopLinkOpener desktop;
    // Chosen afresh on each call, so a newly installed opener serves the very next link.
    return g_override ? *g_override : desktop;
}

void setLinkOpener(LinkOpener *opener) { g_override = opener; }

void openLink(const QString &url, std::string_view failurePrefix)
{
    if (url.isEmpty())
        return;
    try {
        const QUrl parsed(url);
        if (!parsed.isValid()) {
            diag(failurePrefix, parsed.errorString());
            return;
        }
        QString error;
        // An opener may fail without giving a reason; the fallback text keeps the line meaningful.
        if (!linkOpener().open(parsed, &error))
            diag(failurePrefix, error.isEmpty() ? QStringLiteral("the link could not be opened") : error);
    } catch (const std::exception &e) {
        diag(failurePrefix, std::string_view(e.what()));
    } catch (...) {
        diag(failurePrefix, std::string_view("unknown error"));
    }
}

} // namespace ombrix::forms
