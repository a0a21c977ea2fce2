/*
 * Turns Word documents into PDFs inside a given folder, with LibreOffice or, on Windows, with Word
 * through PowerShell. The LibreOffice path sorts the documents into batches without clashing
 * names, runs one office process per batch in sequence on a shared profile, and moves each PDF
 * from a work folder to its final path. Results come back in the order of the input, and the first
 * failure ends the whole call with an exception.
 */
#include "word_converter.h"

#include "file_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include "win32/word_convert.h"
#endif

namespace ombrix::pdf_merge {

namespace {

// The seconds come from integer division: 90000 ms reads as 90, and 1500 ms would read as 1.
QString timedOut(const QString &file, int timeoutMs)
{
    return QStringLiteral("Word convert timed out for %1 after %2 seconds.")
        .arg(_fileNameOf(file))
        .arg(timeoutMs / 1000);
}

// Creates the folder, or accepts one that already exists, and then replaces its permissions with
// owner-only access. The parent must exist, since create_directory makes a single level.
void makePrivateFolder(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path native(QFile::encodeName(path).toStdString());
    std::error_code error;
    // create_directory returns false without an error when the folder was already there, so false
    // alone is no failure.
    if (!fs::create_directory(native, error) && !error && !fs::is_directory(native, error))
        throw std::runtime_error(QStringLiteral("Cannot create %1").arg(QDir::toNativeSeparators(path)).toStdString());
    if (error)
        throw std::runtime_error(QStringLiteral("Cannot create %1: %2")
                                     .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.message()))
                                     .toStdString());
    fs::permissions(native, fs::perms::owner_all, fs::perm_options::replace, error);
}

} // namespace

LibreOfficeConverter::LibreOfficeConverter(QString program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
}

// The list has one entry, and convertAll either returns one path per input or throws, so
// constFirst always has an element.
QString LibreOfficeConverter::_convertWordToPdf(const QString &file, const QString &folder)
{
    return convertAll({file}, folder).constFirst();
}

QStringList LibreOfficeConverter::convertAll(const QStringList &files, const QString &folder)
{
    auto failed = [](const QString &file) {
        return MergeError(QStringLiteral("Word convert failed for ") + _fileNameOf(file)
                          + QStringLiteral(". Please make sure LibreOffice is installed."));
    };
    const QString profile = folder + QStringLiteral("/office_profile");
    makePrivateFolder(profile);

    // LibreOffice names each PDF after its document without the extension:
    // documents that would collide go to later calls.
    QList<QStringList> batches;
    // First fit: a document joins the earliest batch that has no equal stem. For a/report.docx,
    // b/report.docx and c/notes.docx the batches are [a/report, c/notes] and [b/report].
    for (const QString &file : files) {
        // Only the last extension is dropped, so plan.v2.docx has the stem plan.v2. producedFor
        // relies on the same rule to find the PDF.
        const QString stem = QFileInfo(file).completeBaseName();
        auto fits = [&](const QStringList &batch) {
            return std::none_of(batch.begin(), batch.end(),
                                [&](const QString &f) { return QFileInfo(f).completeBaseName() == stem; });
        };
        auto batch = std::find_if(batches.begin(), batches.end(), fits);
        if (batch == batches.end())
            batches.append(QStringList{file});
        else
            batch->append(file);
    }

    QHash<QString, QString> converted;
    for (const QStringList &batch : std::as_const(batches)) {
        // Its own folder, renamed out of afterwards under the converted files' names.
        const QString work = convertedFilePath(folder, QStringLiteral("batch")).chopped(4) + QStringLiteral(".work");
        makePrivateFolder(work);
        // UserInstallation takes a URL, not a path, so the profile folder is passed as an encoded
        // file URL.
        QStringList arguments{QStringLiteral("-env:UserInstallation=")
                                  + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                              QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                              QStringLiteral("--outdir"), work};
        for (const QString &file : batch) // absolute, so a name starting with "-" is never an option
            arguments << QFileInfo(file).absoluteFilePath();
        auto producedFor = [&](const QString &file) {
            return work + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
        };
        // After a time-out, the first document without a PDF is the best guess at where the office
        // process hung. If every PDF is there, the batch's first document is named instead.
        auto firstMissing = [&] {
            for (const QString &file : batch)
                if (!QFileInfo(producedFor(file)).isFile())
                    return file;
            return batch.constFirst();
        };

        QProcess process;
        process.setProgram(m_program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With the output sent to the null device there is no pipe to drain while waitForFinished
        // blocks.
        process.setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
        // A group of its own, so a time-out can end the launcher and the office
        // process it starts together; a hung one would hold the profile.
        process.setChildProcessModifier([] { ::setsid(); });
#endif
        // The limit grows with the batch: three documents at 90000 ms each get 270000 ms for the
        // run, and the time-out message then says 270 seconds.
        const int limit = m_timeoutMs * int(batch.size());
        process.start();
        // Fails when the program cannot be started, for instance because it is not installed.
        if (!process.waitForStarted(m_timeoutMs))
            throw failed(batch.constFirst());
        if (!process.waitForFinished(limit)) {
#ifdef Q_OS_UNIX
            // A negative id addresses a whole process group. setsid made the child the leader of
            // its own group, so its process id is also the group id. The check for a positive id
            // matters because kill with 0 would hit the caller's own group.
            if (process.processId() > 0)
                ::kill(-pid_t(process.processId()), SIGKILL);
#endif
            // Ends the process where there is no group to signal; the wait after it lets QProcess
            // collect the ended child.
            process.kill();
            process.waitForFinished(5000);
            throw std::runtime_error(timedOut(firstMissing(), limit).toStdString());
        }
        // Each document answers for itself: the first one without its PDF is named.
        for (const QString &file : batch) {
            const QString out = convertedFilePath(folder, file);
            // QFile::rename does not overwrite, so a file already at the target path counts as a
            // failure as well.
            if (!QFileInfo(producedFor(file)).isFile() || !QFile::rename(producedFor(file), out))
                throw failed(file);
            QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
            converted.insert(file, out);
        }
        // Checked after the loop so that a missing PDF is blamed on its own document. A bad exit
        // fails the batch even when every PDF was produced.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw failed(batch.constFirst());
        QDir(work).removeRecursively();
    }
    QStringList result;
    // Batching may have changed the order, so the paths are looked up again in the order of the
    // input.
    for (const QString &file : files)
        result << converted.value(file);
    return result;
}

#ifdef Q_OS_WIN
namespace {

// Microsoft Word through PowerShell; the process work lives in win32/.
class PowerShellWordConverter : public WordConverter {
public:
    // Runs one conversion and blocks until it ends. A time-out gets its own message; any other
    // failure falls out of the switch to the shared MergeError.
    QString _convertWordToPdf(const QString &file, const QString &folder) override
    {
        const QString out = convertedFilePath(folder, file);
        const std::u16string source = QDir::toNativeSeparators(file).toStdU16String();
        const std::u16string target = QDir::toNativeSeparators(out).toStdU16String();
        switch (win32::convertWordToPdf(source, target, kConversionTimeoutMs)) {
        case win32::ConvertResult::Ok:
            // Ok only says that the script exited with 0, so the PDF itself must be there before
            // its path is returned.
            if (QFileInfo::exists(out))
                return out;
            break;
        case win32::ConvertResult::TimedOut:
            throw std::runtime_error(timedOut(file, kConversionTimeoutMs).toStdString());
        case win32::ConvertResult::Failed:
            break;
        }
        throw MergeError(QStringLiteral("Word convert failed for ") + _fileNameOf(file)
                         + QStringLiteral(". Please make sure Microsoft Word is installed."));
    }
};

} // namespace
#endif

// The choice is made at compile time, and the caller owns the converter.
std::unique_ptr<WordConverter> makeWordConverter()
{
#ifdef Q_OS_WIN
    return std::make_unique<PowerShellWordConverter>();
#else
    return std::make_unique<LibreOfficeConverter>();
#endif
}

} // namespace ombrix::pdf_merge
