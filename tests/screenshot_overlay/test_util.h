#pragma once
// Small helpers shared by the overlay tests.
#include <QByteArray>
#include <QImage>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace overlay_test {

// Builds an ARGB32 image from rows of characters, one colour per character.
inline QImage fromAscii(const QStringList &rows, const QHash<QChar, QRgb> &colours)
{
    QImage img(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, colours.value(rows[y][x], 0xFF000000));
    return img;
}

// Lists every pixel where two images differ, for readable failures.
inline QString diffText(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    QString out;
    int n = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y) && n++ < 12)
                out += QStringLiteral("(%1,%2): %3 != %4; ").arg(x).arg(y)
                           .arg(actual.pixel(x, y), 8, 16, QChar('0')).arg(expected.pixel(x, y), 8, 16, QChar('0'));
    return n ? QStringLiteral("%1 pixels differ: ").arg(n) + out : QString();
}

// Collects what the program writes to standard output (its diagnostic lines).
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file.open();
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QString text()
    {
        std::fflush(stdout);
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace overlay_test
