#include "word_converter.h"

#include "file_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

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

QString timedOut(const QString &file, int timeoutMs)
{
    return QStringLiteral("Word convert timed out for %1 after %2 seconds.")
        .arg(_fileNameOf(file))
        .arg(timeoutMs / 1000);
}

void makePrivateFolder(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path native(QFile::encodeName(path).toStdString());
    std::error_code error;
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

QString LibreOfficeConverter::_convertWordToPdf(const QString &file, const QString &folder)
{
    const QString out = convertedFilePath(folder, file);
    const MergeError failed(QStringLiteral("Word convert failed for ") + _fileNameOf(file)
                            + QStringLiteral(". Please make sure LibreOffice is installed."));

    // LibreOffice names its output after the source; it writes into a folder of
    // its own and the result is renamed to the converted file's name.
    const QString work = out.chopped(4) + QStringLiteral(".work");
    makePrivateFolder(work);
    const QString profile = folder + QStringLiteral("/office_profile");
    makePrivateFolder(profile);

    QProcess process;
    process.setProgram(m_program);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), work,
                          // Absolute, so a name starting with "-" is never read as an option.
                          QFileInfo(file).absoluteFilePath()});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A group of its own, so a time-out can end the launcher and the office
    // process it starts together; a hung one would hold the profile.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
    if (!process.waitForStarted(m_timeoutMs))
        throw failed;
    if (!process.waitForFinished(m_timeoutMs)) {
#ifdef Q_OS_UNIX
        if (process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGKILL);
#endif
        process.kill();
        process.waitForFinished(5000);
        throw std::runtime_error(timedOut(file, m_timeoutMs).toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw failed;

    const QFileInfoList produced = QDir(work).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    if (produced.size() != 1 || !QFile::rename(produced.first().absoluteFilePath(), out))
        throw failed;
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
    QDir(work).removeRecursively();
    return out;
}

#ifdef Q_OS_WIN
namespace {

// Microsoft Word through PowerShell; the process work lives in win32/.
class PowerShellWordConverter : public WordConverter {
public:
    QString _convertWordToPdf(const QString &file, const QString &folder) override
    {
        const QString out = convertedFilePath(folder, file);
        const std::u16string source = QDir::toNativeSeparators(file).toStdU16String();
        const std::u16string target = QDir::toNativeSeparators(out).toStdU16String();
        switch (win32::convertWordToPdf(source, target, kConversionTimeoutMs)) {
        case win32::ConvertResult::Ok:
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

std::unique_ptr<WordConverter> makeWordConverter()
{
#ifdef Q_OS_WIN
    return std::make_unique<PowerShellWordConverter>();
#else
    return std::make_unique<LibreOfficeConverter>();
#endif
}

} // namespace ombrix::pdf_merge
