#pragma once
// The merge's own failure: its message is shown to the user as it is.
#include <QString>
#include <stdexcept>

namespace ombrix::pdf_merge {

// A failure raised with one of the merge's own messages (shown to the user as is).
class MergeError : public std::runtime_error {
public:
    explicit MergeError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace ombrix::pdf_merge
