/*
 * Turns what the page's view asks for into changes to an ordered file list and into at most one
 * merge at a time per page object. Chosen or dropped files are filtered and deduplicated, and each
 * list edit goes through setFiles, which emits the change signals. A merge runs from _finish to
 * _saveChosen, through _answerOverwrite if the target exists, to _startMerge, whose worker thread
 * reports back through queued signals that end in mergeDone. _busy is set and cleared on the
 * page's own thread and blocks a second run, while the list stays editable.
 */
#include "merge_pdf_page_state.h"

#include "file_list.h"
#include "merge_pipeline.h"
#include "word_converter.h"

#include "common/clock.h"
#include "common/dialog_popups.h"
#include "common/memory_release.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace ombrix::pdf_merge {

QString outputPathFor(const QString &chosen)
{
    // Only the blank test ignores surrounding spaces; a name that passes it keeps them. The empty
    // result is what _saveChosen takes as no choice.
    if (chosen.trimmed().isEmpty())
        return QString();
    if (chosen.toLower().endsWith(QLatin1String(".pdf")))
        return chosen;
    return chosen + QStringLiteral(".pdf");
}

QString defaultOutputNameFor(const QDate &today)
{
    // 5 March gives "Ombrix Merge_0503.pdf": day first, both parts padded to two digits, no year.
    return QStringLiteral("Ombrix Merge_") + today.toString(QStringLiteral("ddMM")) + QStringLiteral(".pdf");
}

namespace {

// Outlives the page: a person coming back to the page starts where they were.
QString &lastChosenFolder()
{
    // One string for the whole process, handed out by reference so that _filesChosen can assign to
    // it.
    static QString folder;
    return folder;
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// A folder the desktop names but never made is no place to start.
QString firstExistingFolder(std::initializer_list<QString> candidates, const QString &otherwise)
{
    for (const QString &folder : candidates) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    }
    // The last resort is returned as given, without the existence check the candidates get.
    return otherwise;
}

} // namespace

QString chooseDialogFolder(const QString &lastChosen, const QString &documents, const QString &home)
{
    return firstExistingFolder({lastChosen, documents}, home);
}

QString saveDialogFolder(const QStringList &files, const QString &documents, const QString &home)
{
    // An empty list gives an empty candidate, which firstExistingFolder skips.
    const QString first = files.isEmpty() ? QString() : QFileInfo(files.constFirst()).absolutePath();
    return firstExistingFolder({first, documents}, home);
}

MergePdfPageState::MergePdfPageState(QObject *parent) : QObject(parent)
{
    // The page's file dialogs close on Enter: nothing of theirs may stay open.
    installDialogPopupCleanup();
}

MergePdfPageState::~MergePdfPageState() = default;

QString MergePdfPageState::countLine() const
{
    const qsizetype n = _files.size();
    return QString::number(n) + QStringLiteral(" file") + (n == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" selected");
}

QString MergePdfPageState::_defaultOutputName() const { return defaultOutputNameFor(ombrix::today()); }

QUrl MergePdfPageState::defaultOutputUrl() const
{
    const QString folder = saveDialogFolder(_files, documentsFolder(), QDir::homePath());
    return QUrl::fromLocalFile(QDir(folder).filePath(_defaultOutputName()));
}

QUrl MergePdfPageState::chooseFolderUrl() const
{
    return QUrl::fromLocalFile(chooseDialogFolder(lastChosenFolder(), documentsFolder(), QDir::homePath()));
}

QString MergePdfPageState::_fileNameOf(const QString &path) { return pdf_merge::_fileNameOf(path); }

QString MergePdfPageState::_extensionOf(const QString &path) { return pdf_merge::_extensionOf(path); }

void MergePdfPageState::setFiles(const QStringList &files)
{
    if (files == _files)
        return;
    // canFinish() depends on both the list and _busy, so it is read before and after the change
    // and signalled only on a flip: going from one file to none emits, going from one to two does
    // not.
    const bool couldFinish = canFinish();
    _files = files;
    emit filesChanged();
    if (couldFinish != canFinish())
        emit canFinishChanged();
}

void MergePdfPageState::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    const bool couldFinish = canFinish();
    _busy = busy;
    emit busyChanged();
    if (couldFinish != canFinish())
        emit canFinishChanged();
}

void MergePdfPageState::_chooseFiles()
{
    if (!_busy)
        emit chooseFilesRequested();
}

static QStringList localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

void MergePdfPageState::_filesChosen(const QList<QUrl> &urls)
{
    const QStringList paths = localPaths(urls);
    // The folder is remembered even if _addFiles then rejects every path. Dropped files do not
    // change it.
    if (!paths.isEmpty())
        lastChosenFolder() = QFileInfo(paths.constLast()).absolutePath();
    _addFiles(paths, true);
}

void MergePdfPageState::_addFiles(const QStringList &paths, bool replace)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (isAcceptedExtension(pdf_merge::_extensionOf(path)) && QFileInfo(path).isFile())
            kept << path;
    }
    // With nothing acceptable the current list stays, even when `replace` is true.
    if (kept.isEmpty())
        return;
    QStringList files = replace ? QStringList() : _files;
    for (const QString &path : std::as_const(kept)) {
        // Tested against the growing list, so repeats within one batch go too: adding b.pdf,
        // a.pdf, b.pdf to a list holding a.pdf gives a.pdf, b.pdf.
        if (!files.contains(path)) // exact and case-sensitive
            files << path;
    }
    setFiles(files);
}

void MergePdfPageState::_setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    emit draggingChanged();
}

void MergePdfPageState::_dropUrls(const QList<QUrl> &urls)
{
    _setDragging(false);
    _addFiles(localPaths(urls), false);
}

void MergePdfPageState::_moveFile(int index, int step)
{
    const int target = index + step;
    // QStringList::move needs both positions inside the list, so moving the first file up (0 + -1
    // = -1) is ignored here.
    if (index < 0 || index >= _files.size() || target < 0 || target >= _files.size())
        return;
    QStringList files = _files;
    // The files in between shift rather than swap: index 0 with step 2 turns a, b, c into b, c, a.
    files.move(index, target);
    setFiles(files);
}

void MergePdfPageState::_removeFile(int index)
{
    if (index < 0 || index >= _files.size())
        return;
    QStringList files = _files;
    files.removeAt(index);
    setFiles(files);
}

void MergePdfPageState::_finish()
{
    if (_files.isEmpty() || _busy)
        return;
    emit saveDialogRequested();
}

void MergePdfPageState::_saveChosen(const QUrl &url)
{
    // A URL without the file scheme is taken as text, so a bare path still works.
    const QString path = outputPathFor(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (path.isEmpty() || _files.isEmpty() || _busy)
        return;
    // Tested after the suffix is added: choosing "Merged" asks about an existing "Merged.pdf". The
    // path then waits in m_pendingOverwrite until _answerOverwrite takes it.
    if (QFileInfo::exists(path)) {
        m_pendingOverwrite = path;
        emit pendingOverwriteChanged();
        return;
    }
    _startMerge(path);
}

void MergePdfPageState::_answerOverwrite(bool replace)
{
    const QString path = m_pendingOverwrite;
    if (path.isEmpty())
        return;
    // Cleared before the merge starts, so a second answer finds nothing pending and returns;
    // `path` holds the copy the run needs.
    m_pendingOverwrite.clear();
    emit pendingOverwriteChanged();
    if (replace)
        _startMerge(path);
}

void MergePdfPageState::_startMerge(const QString &path)
{
    // Checked again because the list can be emptied while the overwrite question is open, and the
    // view can call this directly.
    if (_files.isEmpty() || _busy || path.isEmpty())
        return;
    _dismissMessage();
    // Must come before the thread starts: setProgressText blanks any step that arrives while _busy
    // is false.
    setBusy(true);

    // The run works on its own copy of the list: edits meanwhile cannot derail it.
    const QStringList files = _files;
    // Shared by the worker and the finished handler, so the text outlives whichever goes first.
    // The worker writes it before finished is emitted and the page reads it only afterwards, so it
    // needs no lock.
    auto failure = std::make_shared<QString>();
    // Has no parent, so a page destroyed during a run does not take it away from the worker still
    // emitting through it. Those emits come from another thread than the page's, which makes the
    // delivery queued.
    auto *relay = new MergeProgressRelay;
    connect(relay, &MergeProgressRelay::stepChanged, this, &MergePdfPageState::setProgressText);
    QThread *thread = QThread::create([files, path, failure, relay] {
        // Created inside the worker function, so the converter is used and destroyed on that
        // thread, before finished is emitted.
        std::unique_ptr<WordConverter> converter = makeWordConverter();
        *failure = mergeReportingFailure(files, path, *converter,
                                         [relay](const QString &step) { emit relay->stepChanged(step); });
    });
    connect(thread, &QThread::finished, relay, &QObject::deleteLater);
    // Delivered on this object's thread, and only while the page still exists.
    connect(thread, &QThread::finished, this,
            [this, failure, path] { mergeDone(path, *failure, failure->isEmpty()); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void MergePdfPageState::mergeDone(const QString &path, const QString &failure, bool ok)
{
    // The outcome is announced while _busy is still true, so a directly connected handler that
    // calls _startMerge at once gets no new run.
    if (ok) {
        m_savedPath = path;
        m_savedMessage = QStringLiteral("Merged PDF saved: ") + pdf_merge::_fileNameOf(path);
        emit savedMessageChanged();
        emit mergeSucceeded(path);
    } else {
        m_failureText = failure;
        emit failureTextChanged();
        emit mergeFailed(failure);
    }
    setProgressText(QString());
    setBusy(false);
    // The run's documents and decoded images are freed by now; the pages the
    // allocator kept for them go back to the system.
    releaseFreeMemory();
}

void MergePdfPageState::setProgressText(const QString &text)
{
    // A step that arrives after the run ended is stale.
    const QString shown = _busy ? text : QString();
    if (shown == m_progressText)
        return;
    m_progressText = shown;
    emit progressTextChanged();
}

void MergePdfPageState::_openSavedFolder()
{
    if (m_savedPath.isEmpty())
        return;
    // The folder, not the file: the file manager then shows where it went.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath()));
    _dismissMessage();
}

void MergePdfPageState::_dismissMessage()
{
    // Only the message goes; m_savedPath stays, so _openSavedFolder still works after a dismissal.
    if (m_savedMessage.isEmpty())
        return;
    m_savedMessage.clear();
    emit savedMessageChanged();
}

void MergePdfPageState::_dismissFailure()
{
    if (m_failureText.isEmpty())
        return;
    m_failureText.clear();
    emit failureTextChanged();
}

} // namespace ombrix::pdf_merge
