#pragma once
// Captures what is written to standard output (diagnostic lines) while alive.

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace ombrix::forms::test {

class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        _file.open();
        _saved = ::dup(STDOUT_FILENO);
        ::dup2(_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    // Everything written so far; output goes back to the terminal.
    QByteArray take()
    {
        restore();
        _file.seek(0);
        return _file.readAll();
    }

private:
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(_saved, STDOUT_FILENO);
        ::close(_saved);
        _saved = -1;
    }

    QTemporaryFile _file;
    int _saved = -1;
};

} // namespace ombrix::forms::test
