// Merge of a 300-page PDF, 40 JPEG photos and 10 PNGs, next to the qpdf command
// concatenating the same PDF. Every run is a fresh program (the merge is this
// binary started with --merge), started by a small launcher forked before
// anything else: a child's peak memory (wait4's ru_maxrss) then holds its own
// pages only, not a copy of the benchmark process, for ours and qpdf's alike.
//   bench_pdf_merge [--benchmark_...]     counters: peak_MiB, output_MiB, input_MiB
#include "pdf_merge/fixtures.h"
#include "merge_pipeline.h"
#include "word_converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombrix::pdf_merge;
using namespace ombrix::test;

namespace {

struct Inputs {
    QTemporaryDir dir;
    QString bigPdf;
    QStringList photos, pngs;
    double inputBytes = 0;
    double pdfBytes = 0;
};

// A page of running text in Helvetica, like a bank statement or contract.
std::string textPage(int number)
{
    std::string s = "BT /F1 10 Tf 56 800 Td 12 TL\n";
    for (int line = 0; line < 60; ++line)
        s += "(Page " + std::to_string(number) + " line " + std::to_string(line)
            + ": the borrower agrees to repay the loan in fortnightly instalments) '\n";
    return s + "ET\n";
}

void writeBigPdf(const QString &path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper doc(pdf);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse(i % 3 == 2 ? "[0 0 612 792]" : "[0 0 595 842]"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(textPage(i + 1)));
        doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

// A photo-like picture: smooth gradients with grain, so JPEG sizes are realistic.
QImage photo(int w, int h, quint32 seed, bool alpha)
{
    QRandomGenerator random(seed);
    QImage image(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int grain = int(random.bounded(24));
            const int r = (x * 200 / w + grain) & 0xFF, g = (y * 180 / h + grain) & 0xFF, b = ((x + y) / 8 + grain) & 0xFF;
            if (alpha) {
                uchar *p = line + x * 4;
                p[0] = uchar(r), p[1] = uchar(g), p[2] = uchar(b), p[3] = uchar(x < w / 8 ? 0 : 255);
            } else {
                uchar *p = line + x * 3;
                p[0] = uchar(r), p[1] = uchar(g), p[2] = uchar(b);
            }
        }
    }
    return image;
}

Inputs &inputs()
{
    static Inputs in = [] {
        Inputs in;
        in.bigPdf = in.dir.filePath(QStringLiteral("statements.pdf"));
        writeBigPdf(in.bigPdf, 300);
        for (int i = 0; i < 40; ++i) {
            const QString p = in.dir.filePath(QStringLiteral("photo_%1.jpg").arg(i));
            writeBytes(p, imageBytes(photo(1600, 1200, quint32(i), false), "jpg", 85));
            in.photos << p;
        }
        for (int i = 0; i < 10; ++i) {
            const QString p = in.dir.filePath(QStringLiteral("scan_%1.png").arg(i));
            writeBytes(p, imageBytes(photo(800, 600, quint32(100 + i), true), "png"));
            in.pngs << p;
        }
        in.pdfBytes = double(QFileInfo(in.bigPdf).size());
        in.inputBytes = in.pdfBytes;
        for (const QString &p : in.photos + in.pngs)
            in.inputBytes += double(QFileInfo(p).size());
        return in;
    }();
    return in;
}

constexpr double kMiB = 1024.0 * 1024.0;

// The launcher: reads a program and its arguments (NUL-separated, ended by an
// empty one) from one pipe, runs it, answers its peak memory in KiB and exit
// status on the other. Forked while the benchmark is still small.
struct Launcher {
    int toLauncher = -1, fromLauncher = -1;
};

Launcher &launcher()
{
    static Launcher l;
    return l;
}

bool readAll(int fd, void *data, size_t n)
{
    auto *p = static_cast<char *>(data);
    while (n) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

[[noreturn]] void launcherLoop(int in, int out)
{
    for (;;) {
        std::vector<std::string> args;
        std::string current;
        char c;
        for (;;) {
            if (read(in, &c, 1) != 1)
                _exit(0);
            if (c) {
                current += c;
            } else if (current.empty()) {
                break;
            } else {
                args.push_back(current);
                current.clear();
            }
        }
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const long answer[2] = {usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 255};
        if (write(out, answer, sizeof answer) != sizeof answer)
            _exit(1);
    }
}

void startLauncher()
{
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0)
        std::abort();
    if (fork() == 0) {
        close(down[1]);
        close(up[0]);
        launcherLoop(down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    launcher() = {down[1], up[0]};
}

// Runs a program through the launcher; returns its peak resident memory in bytes.
double run(benchmark::State &state, const QStringList &command)
{
    std::string message;
    for (const QString &arg : command) {
        message += QFile::encodeName(arg).toStdString();
        message += '\0';
    }
    message += '\0';
    long answer[2] = {0, 255};
    if (write(launcher().toLauncher, message.data(), message.size()) != ssize_t(message.size())
        || !readAll(launcher().fromLauncher, answer, sizeof answer))
        state.SkipWithError("launcher gone");
    if (answer[1] != 0)
        state.SkipWithError("child run failed");
    return double(answer[0]) * 1024.0;
}

QStringList mergeCommand(const QString &out, const QStringList &files)
{
    return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--merge"), out} + files;
}

void report(benchmark::State &state, double peak, const QString &out, double inputBytes)
{
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["output_MiB"] = double(QFileInfo(out).size()) / kMiB;
    state.counters["input_MiB"] = inputBytes / kMiB;
}

void BM_OmbrixMergeAll(benchmark::State &state)
{
    Inputs &in = inputs();
    const QStringList files = QStringList{in.bigPdf} + in.photos + in.pngs;
    const QString out = in.dir.filePath(QStringLiteral("merged_all.pdf"));
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, run(state, mergeCommand(out, files)));
    }
    report(state, peak, out, in.inputBytes);
}

void BM_OmbrixMergePdf(benchmark::State &state)
{
    Inputs &in = inputs();
    const QString out = in.dir.filePath(QStringLiteral("merged_pdf.pdf"));
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, run(state, mergeCommand(out, {in.bigPdf})));
    }
    report(state, peak, out, in.pdfBytes);
}

void BM_QpdfConcatenatePdf(benchmark::State &state)
{
    Inputs &in = inputs();
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        state.SkipWithError("qpdf command not installed");
        return;
    }
    const QString out = in.dir.filePath(QStringLiteral("qpdf_pdf.pdf"));
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, run(state, {qpdf, QStringLiteral("--empty"), QStringLiteral("--pages"), in.bigPdf,
                                          QStringLiteral("--"), out}));
    }
    report(state, peak, out, in.pdfBytes);
}

// This program started to merge nothing: its libraries' share of the figures above.
void BM_IdleMergeProgram(benchmark::State &state)
{
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, run(state, {QCoreApplication::applicationFilePath(), QStringLiteral("--merge")}));
    state.counters["peak_MiB"] = peak / kMiB;
}

} // namespace

BENCHMARK(BM_IdleMergeProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OmbrixMergeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OmbrixMergePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QpdfConcatenatePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    // bench_pdf_merge --merge <out> <files...>: one merge, as the app runs it.
    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0) {
        QCoreApplication app(argc, argv);
        if (argc < 4)
            return 0;
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QFile::decodeName(argv[i]);
        LibreOfficeConverter converter;
        return mergeReportingFailure(files, QFile::decodeName(argv[2]), converter).isEmpty() ? 0 : 1;
    }
    startLauncher();
    QCoreApplication app(argc, argv);
    qputenv("TMPDIR", QFile::encodeName(inputs().dir.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
