/*
 * Cuts names and extensions out of paths as plain text, without touching the disk, and sorts
 * extensions into kinds; the comparisons are case-sensitive and rely on the lower-casing done by
 * _extensionOf.
 */
#include "file_list.h"

namespace ombrix::pdf_merge {

QString _fileNameOf(const QString &path)
{
    // A missing separator gives -1, so the maximum is the later one present, or negative when
    // there is none.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString _extensionOf(const QString &path)
{
    // Searching the name alone keeps a dot in a folder out: "a.b/c" has no extension.
    const QString name = _fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

const QStringList &acceptedExtensions()
{
    static const QStringList list{QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("doc"), QStringLiteral("docx")};
    return list;
}

bool isAcceptedExtension(const QString &extension) { return acceptedExtensions().contains(extension); }

bool isWordExtension(const QString &extension)
{
    return extension == QLatin1String("doc") || extension == QLatin1String("docx");
}

bool isImageExtension(const QString &extension)
{
    return extension == QLatin1String("png") || extension == QLatin1String("jpg")
        || extension == QLatin1String("jpeg");
}

} // namespace ombrix::pdf_merge
