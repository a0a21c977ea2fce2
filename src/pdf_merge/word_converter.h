#pragma once
#include "merge_pipeline.h"

#include <memory>

namespace ombrix::pdf_merge {

inline constexpr int kConversionTimeoutMs = 90'000;

// LibreOffice run headless, straight from an argument list (never a shell), with
// a profile folder of its own so a running office suite cannot take the job.
class LibreOfficeConverter : public WordConverter {
public:
    explicit LibreOfficeConverter(QString program = QStringLiteral("soffice"), int timeoutMs = kConversionTimeoutMs);
    QString _convertWordToPdf(const QString &file, const QString &folder) override;
    // One office start for the lot (about 4 s each saved); documents whose PDFs
    // would share a name go in separate calls. Time limit: 90 s per document.
    QStringList convertAll(const QStringList &files, const QString &folder) override;

private:
    QString m_program;
    int m_timeoutMs;
};

// The converter of this platform: Microsoft Word on Windows, LibreOffice elsewhere.
std::unique_ptr<WordConverter> makeWordConverter();

} // namespace ombrix::pdf_merge
