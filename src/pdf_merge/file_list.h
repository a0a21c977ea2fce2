#pragma once
#include <QString>
#include <QStringList>

namespace ombrix::pdf_merge {

// Last component of a path split at "\" and "/"; empty when the path ends in one.
QString _fileNameOf(const QString &path);

// Lower-cased text after the last "." of the file name, or empty.
QString _extensionOf(const QString &path);

// pdf, png, jpg, jpeg, doc, docx (compared lower-cased).
bool isAcceptedExtension(const QString &extension);
const QStringList &acceptedExtensions();

bool isWordExtension(const QString &extension);
bool isImageExtension(const QString &extension);

} // namespace ombrix::pdf_merge
