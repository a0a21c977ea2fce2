#pragma once
// Opening a document link with the system's default handler (normally the web
// browser). The handler is reached through this small interface so tests can
// put a recorder in its place.

#include <QString>
#include <QUrl>
#include <string_view>

namespace ombrix::forms {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Hands `url` to the default handler. On failure returns false and, when
    // `error` is given, a short reason.
    virtual bool open(const QUrl &url, QString *error) = 0;
};

// The platform's own default-handler call (QDesktopServices). Links go to it
// as a URL, never through a command interpreter, so characters such as &, ^
// and % in an address stay part of the address.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl &url, QString *error) override;
};

// The opener in use; the desktop one unless a test installed another.
LinkOpener &linkOpener();
// Installs `opener` (not owned); nullptr puts the desktop opener back.
void setLinkOpener(LinkOpener *opener);

// Diagnostic prefixes of the two places that open links.
inline constexpr std::string_view kFormLinkFailedPrefix = "Open form link failed: ";
inline constexpr std::string_view kLenderLinkFailedPrefix = "Open lender link failed: ";

// Opens `url` unless it is empty. A link that cannot be opened writes one
// diagnostic line with `failurePrefix`; nothing is raised or shown.
void openLink(const QString &url, std::string_view failurePrefix);

} // namespace ombrix::forms
