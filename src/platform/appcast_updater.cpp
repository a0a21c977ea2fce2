/*
 * Fetches an appcast feed, compares its first item with the local version and offers a different
 * one in a small QML dialog. checkForUpdates starts at most one request at a time; its finished
 * handler passes the reply to finishCheck, which opens the dialog only for an interactive check.
 * The feed address must be set first. Failures of the request, the parsing or the dialog are
 * written to the diagnostics and not thrown to the caller. The offered item is kept so the
 * dialog's buttons can open its links later.
 */
#include "appcast_updater.h"

#include "common/diag.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <stdexcept>
#include <utility>

namespace ombrix::platform {

namespace {

constexpr std::string_view kCheckFailed = "更新检查失败: ";

// The dialog is a plain view of the properties set from C++; its buttons only
// report which one was pressed.
constexpr char kDialogQml[] = R"QML(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

Window {
    id: dialog
    required property string headline
    required property string message
    required property string notes
    required property bool hasReleaseNotes
    required property bool hasDownload
    signal releaseNotesPressed()
    signal downloadPressed()
    signal laterPressed()

    title: "Ombrix Toolbox Update"
    flags: Qt.Dialog
    width: 500
    height: 210
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: "#FFFFFF"
    Material.theme: Material.Light
    Material.accent: "#1E3A5F"
    Material.primary: "#1E3A5F"

    Shortcut { sequence: "Esc"; onActivated: dialog.laterPressed() }
    onClosing: dialog.laterPressed()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10

        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            Rectangle {
                width: 44; height: 44; radius: 22
                color: "#E8EEF6"
                Accessible.ignored: true
                Text {
                    anchors.centerIn: parent
                    text: "\u2191"
                    color: "#1E3A5F"
                    font.family: "Roboto"
                    font.pixelSize: 24
                    font.bold: true
                    Accessible.ignored: true
                }
            }
            Label {
                objectName: "headline"
                Layout.fillWidth: true
                text: dialog.headline
                font.family: "Roboto"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: "#1E2A3A"
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Label {
            objectName: "message"
            Layout.fillWidth: true
            text: dialog.message
            font.family: "Roboto"
            font.pixelSize: 14
            color: "#3C4656"
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            objectName: "notes"
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.notes
            font.family: "Roboto"
            font.pixelSize: 13
            color: "#6B7483"
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "releaseNotesButton"
                text: "Release Notes"
                flat: true
                visible: dialog.hasReleaseNotes
                font.family: "Roboto"
                Accessible.name: text
                onClicked: dialog.releaseNotesPressed()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "laterButton"
                text: "Later"
                flat: true
                font.family: "Roboto"
                Accessible.name: text
                onClicked: dialog.laterPressed()
            }
            Button {
                objectName: "downloadButton"
                text: "Download"
                highlighted: true
                visible: dialog.hasDownload
                font.family: "Roboto"
                Accessible.name: text
                onClicked: dialog.downloadPressed()
            }
        }
    }
}
)QML";

// Relies on the order of Qt's enum, where the content errors and the server errors each form one
// continuous range. finishCheck lets these through so it can report the status number itself.
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    // Errors Qt derives from the status code; the body did arrive.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

} // namespace

// Links go to the desktop's default handler through m_openLink. The network manager is a child of
// this object and is deleted with it.
AppcastUpdater::AppcastUpdater(QString localVersion, QObject *parent)
    : QObject(parent)
    , m_localVersion(std::move(localVersion))
    , m_openLink([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_network(new QNetworkAccessManager(this))
{
}

AppcastUpdater::~AppcastUpdater()
{
    closeDialog();
    if (m_pending) {
        // Disconnecting comes first because abort emits finished at once, and the handler would
        // then run on an object that is being destroyed.
        m_pending->disconnect(this);
        m_pending->abort();
    }
}

// Accepts only a valid absolute address, since relative links in the feed are resolved against it.
// An empty text is invalid and throws too. On a throw the previous address stays in place.
void AppcastUpdater::setFeedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        throw std::runtime_error("Invalid update feed address: " + url.toStdString());
    m_feedUrl = parsed;
}

QWindow *AppcastUpdater::dialog() const { return m_dialog.data(); }

void AppcastUpdater::checkForUpdates(bool inBackground)
{
    if (m_feedUrl.isEmpty())
        throw std::runtime_error("No update feed address set");
    if (m_dialog) {
        // Already offering an update: bring it forward instead of asking twice.
        m_dialog->raise();
        m_dialog->requestActivate();
        emit checkFinished();
        return;
    }
    // Set before the test for a running check, so a user's request that arrives during a
    // background check turns that check into an interactive one. A background request never clears
    // the flag.
    if (!inBackground)
        m_interactive = true;
    if (m_pending)
        return; // the running check answers this request too

    QNetworkRequest request(m_feedUrl);
    QNetworkReply *reply = m_network->get(request);
    m_pending = reply;
    // As a child of the reply, the timer is deleted with it and cannot fire on a reply that is
    // gone.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, reply, [reply] {
        // The mark must be set before abort, which emits finished synchronously: finishCheck reads
        // it to tell a time-out from other cancelled requests.
        reply->setProperty("ombrixTimedOut", true);
        reply->abort();
    });
    timer->start(m_timeLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting its signal here, so it may only be deleted later, from the
        // event loop.
        reply->deleteLater();
        // Cleared before checkFinished is emitted, so a slot on that signal can start a new check
        // right away.
        m_pending = nullptr;
        // Reads and resets the flag in one step, so the next background check does not inherit
        // this one's interactive state.
        const bool interactive = std::exchange(m_interactive, false);
        finishCheck(reply, interactive);
        emit checkFinished();
    });
}

// Every problem is thrown inside the try block and logged by the one handler below, so no
// exception leaves the finished handler and checkFinished still follows.
void AppcastUpdater::finishCheck(QNetworkReply *reply, bool interactive)
{
    try {
        // Tested first, because the abort also leaves a network error on the reply, and that would
        // hide the real reason.
        if (reply->property("ombrixTimedOut").toBool())
            throw std::runtime_error("The update feed did not answer within "
                                     + std::to_string(m_timeLimit.count()) + " ms");
        const auto error = reply->error();
        // Only failures without an HTTP answer stop here, such as an unreachable host. A 404
        // passes and is reported with its number by the status check below.
        if (error != QNetworkReply::NoError && !isHttpStatusError(error))
            throw std::runtime_error(reply->errorString().toStdString());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is 0 when the reply carries no HTTP status at all, as with a feed read from a
        // local file; that is accepted.
        if (status != 0 && (status < 200 || status > 299))
            throw std::runtime_error("The update feed answered with HTTP status " + std::to_string(status));
        const auto item = readFirstAppcastItem(reply->readAll(), m_feedUrl);
        // Versions are compared as exact text, with no notion of newer or older. With a local
        // version of 1.2, a feed saying 1.2 ends the check quietly, while 1.2.0 counts as an
        // update.
        if (!item || item->version.isEmpty() || item->version == m_localVersion)
            return;
        if (interactive)
            showDialog(*item);
    } catch (const std::exception &e) {
        diag(kCheckFailed, std::string_view(e.what()));
    }
}

QString AppcastUpdater::dialogMessage(const AppcastItem &item) const
{
    // Without a known local version, the sentence about the installed one is left out.
    if (m_localVersion.isEmpty())
        return QStringLiteral("Ombrix Toolbox %1 can be downloaded now.").arg(item.displayVersion);
    // Both values go into one arg call, so a percent sequence inside the feed's version text is
    // not taken for the second placeholder.
    return QStringLiteral("Ombrix Toolbox %1 can be downloaded now. You have version %2.")
        .arg(item.displayVersion, m_localVersion);
}

void AppcastUpdater::showDialog(const AppcastItem &item)
{
    // Created on first use and kept for later dialogs. The engine has to outlive the windows made
    // with it.
    if (!m_engine)
        m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get());
    component.setData(QByteArray(kDialogQml), QUrl(QStringLiteral("qrc:/ombrix/platform/UpdateDialog.qml")));
    // The item's title is shown only when it adds something: with display version 2.1, the title
    // "Version 2.1" is dropped and "Spring release" is kept.
    const QString notes = item.title.isEmpty() || item.title.contains(item.displayVersion) ? QString()
                                                                                           : item.title;
    // The keys must match the required properties in kDialogQml; creation fails when one of those
    // is not supplied.
    const QVariantMap props{
        {QStringLiteral("headline"), QStringLiteral("A new version of Ombrix Toolbox is available")},
        {QStringLiteral("message"), dialogMessage(item)},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("hasReleaseNotes"), !item.releaseNotesUrl.isEmpty()},
        {QStringLiteral("hasDownload"), !item.downloadUrl.isEmpty()},
    };
    QObject *object = component.createWithInitialProperties(props);
    auto *window = qobject_cast<QWindow *>(object);
    // Covers both a failed creation, where object is null and deleting it does nothing, and a root
    // object that is not a window.
    if (!window) {
        delete object;
        throw std::runtime_error("Update dialog could not be created: " + component.errorString().toStdString());
    }
    // Copied because the buttons are pressed long after the item parsed in finishCheck has gone.
    m_offered = item;
    m_dialog = window;
    // A secondary window of the main one: the window manager keeps it in front,
    // and closing the main window still ends the program.
    QWindow *owner = nullptr;
    // Takes the first suitable window and swaps it for a visible one if the current choice is
    // hidden. For hidden A, visible B and visible C the owner becomes B. Popups, tooltips and
    // dialogs are passed over because they are short-lived.
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top == window || top->type() == Qt::Popup || top->type() == Qt::ToolTip || top->type() == Qt::Dialog)
            continue;
        if (!owner || (top->isVisible() && !owner->isVisible()))
            owner = top;
    }
    if (owner)
        window->setTransientParent(owner);
    // Forgets a window that is destroyed by something other than closeDialog, so the next check
    // does not try to raise it.
    connect(window, &QWindow::destroyed, this, [this] { m_dialog = nullptr; });
    // Signals declared in QML have no C++ member to point at, so these connections go by name. A
    // renamed signal or slot is only noticed at run time.
    connect(window, SIGNAL(releaseNotesPressed()), this, SLOT(openReleaseNotes()));
    connect(window, SIGNAL(downloadPressed()), this, SLOT(openDownload()));
    connect(window, SIGNAL(laterPressed()), this, SLOT(later()));
    window->show();
    window->raise();
    window->requestActivate();
}

// Opens the link through m_openLink and ignores an empty URL. A refusal or an exception is logged
// here, so nothing is thrown out of the button slots.
void AppcastUpdater::openLink(const QUrl &url)
{
    if (url.isEmpty())
        return;
    try {
        if (!m_openLink(url))
            throw std::runtime_error("No handler could open " + url.toString().toStdString());
    } catch (const std::exception &e) {
        diag(kCheckFailed, std::string_view(e.what()));
    }
}

void AppcastUpdater::openReleaseNotes() { openLink(m_offered.releaseNotesUrl); }

// The dialog closes even if the link could not be opened, since openLink absorbs the failure.
// Release notes, in contrast, leave it open so the user can still choose to download.
void AppcastUpdater::openDownload()
{
    openLink(m_offered.downloadUrl);
    closeDialog();
}

// The Later button, the Esc key and closing the window all end up here.
void AppcastUpdater::later() { closeDialog(); }

// Can be called repeatedly: without a dialog it does nothing.
void AppcastUpdater::closeDialog()
{
    if (m_dialog) {
        QWindow *w = m_dialog;
        // Cleared before hiding, so a nested call finds no dialog and returns.
        m_dialog = nullptr;
        w->hide();
        // Deletion is deferred because this often runs inside a signal sent by the window itself.
        w->deleteLater();
    }
}

} // namespace ombrix::platform
