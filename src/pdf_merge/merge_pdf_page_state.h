#pragma once
// State of the merge page: the file list, the busy and drag flags, and the run
// of the pipeline on a worker thread. The page is drawn from this alone.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace ombrix::pdf_merge {

// "Merged" -> "Merged.pdf"; "Merged.PDF" stays; blank -> empty.
QString outputPathFor(const QString &chosen);

// "Ombrix Merge_" + ddMM of `today` + ".pdf"
QString defaultOutputNameFor(const QDate &today);

// Where "Choose File" opens: the folder of the last file chosen in this run,
// else the documents folder, else home. Only folders that exist count.
QString chooseDialogFolder(const QString &lastChosenFolder, const QString &documents, const QString &home);
// Where "Save merged PDF" proposes to save: the folder of the list's first
// file, else the documents folder, else home. Only folders that exist count.
QString saveDialogFolder(const QStringList &files, const QString &documents, const QString &home);

class MergePdfPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY filesChanged)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY canFinishChanged)
    Q_PROPERTY(QString defaultOutputName READ _defaultOutputName CONSTANT)
    Q_PROPERTY(QUrl defaultOutputUrl READ defaultOutputUrl NOTIFY filesChanged)
    Q_PROPERTY(QString savedMessage READ savedMessage NOTIFY savedMessageChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(QString pendingOverwrite READ pendingOverwrite NOTIFY pendingOverwriteChanged)
    // The step a running merge is in ("Converting 2 Word files…"); empty when idle.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)

public:
    explicit MergePdfPageState(QObject *parent = nullptr);
    ~MergePdfPageState() override;

    QStringList files() const { return _files; }
    bool busy() const { return _busy; }
    bool dragging() const { return _dragging; }
    QString countLine() const;
    bool canFinish() const { return !_files.isEmpty() && !_busy; }
    QString _defaultOutputName() const;
    // The default name in the folder the save dialog proposes.
    QUrl defaultOutputUrl() const;
    // The folder "Choose File" opens in.
    Q_INVOKABLE QUrl chooseFolderUrl() const;
    QString savedMessage() const { return m_savedMessage; }
    QString savedPath() const { return m_savedPath; }
    QString failureText() const { return m_failureText; }
    QString pendingOverwrite() const { return m_pendingOverwrite; }
    QString progressText() const { return m_progressText; }

    Q_INVOKABLE static QString _fileNameOf(const QString &path);
    Q_INVOKABLE static QString _extensionOf(const QString &path);

    // Asks the view for the file-open dialog; its answer comes to _filesChosen.
    Q_INVOKABLE void _chooseFiles();
    Q_INVOKABLE void _filesChosen(const QList<QUrl> &urls);
    Q_INVOKABLE void _addFiles(const QStringList &paths, bool replace = false);
    Q_INVOKABLE void _setDragging(bool dragging);
    Q_INVOKABLE void _dropUrls(const QList<QUrl> &urls);
    Q_INVOKABLE void _moveFile(int index, int step);
    Q_INVOKABLE void _removeFile(int index);

    // Asks the view for the save dialog; its answer comes to _saveChosen.
    Q_INVOKABLE void _finish();
    Q_INVOKABLE void _saveChosen(const QUrl &url);
    // Confirms or drops the replacement of an existing file asked for by _saveChosen.
    Q_INVOKABLE void _answerOverwrite(bool replace);
    // Starts the merge of the current list into `path` (already final).
    Q_INVOKABLE void _startMerge(const QString &path);

    Q_INVOKABLE void _openSavedFolder();
    Q_INVOKABLE void _dismissMessage();
    Q_INVOKABLE void _dismissFailure();

signals:
    void filesChanged();
    void busyChanged();
    void draggingChanged();
    void canFinishChanged();
    void savedMessageChanged();
    void failureTextChanged();
    void pendingOverwriteChanged();
    void progressTextChanged();
    void chooseFilesRequested();
    void saveDialogRequested();
    void mergeSucceeded(const QString &path);
    void mergeFailed(const QString &text);

private:
    void setFiles(const QStringList &files);
    void setBusy(bool busy);
    void mergeDone(const QString &path, const QString &failure, bool ok);
    void setProgressText(const QString &text);

    QStringList _files;
    bool _busy = false;
    bool _dragging = false;
    QString m_savedMessage;
    QString m_savedPath;
    QString m_failureText;
    QString m_pendingOverwrite;
    QString m_progressText;
};

// Carries a run's progress from its worker thread to the page, queued; the
// connection ends by itself when the page goes first.
class MergeProgressRelay : public QObject {
    Q_OBJECT
signals:
    void stepChanged(const QString &step);
};

} // namespace ombrix::pdf_merge
