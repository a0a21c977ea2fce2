// Merges of a 300-page PDF, of 30 photos (JPEG, 1600 x 1200, about 28.5 MB) and of
// both, beside the I/O floor of each measured in the same run: reading every
// input and writing as many bytes, with fsync, which no merge can beat. Also 10
// PNG scans, and the qpdf command concatenating the same PDF.
// Every merge is a fresh program (this binary started with --merge), started by
// a small launcher forked before anything else: a child's peak memory (wait4's
// ru_maxrss) then holds its own pages only, not a copy of the benchmark process,
// for ours and qpdf's alike. The time is the merge's own, from the child (its
// start-up is BM_IdleMergeProgram's); `floor_x` is that time over the floor.
//   bench_pdf_merge [--benchmark_...]     counters: peak_MiB, output_MiB, input_MiB, floor_x
//   bench_pdf_merge --write-inputs <dir>  the same inputs as files, for a run of the app
// The app's own figure, from accepting its save dialog to the complete file:
// bench/pdf_merge/measure_app.sh.
#include "pdf_merge/fixtures.h"
#include "merge_pipeline.h"
#include "word_converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombrix::pdf_merge;
using namespace ombrix::test;

namespace {

// A page of running text in Helvetica, like a bank statement or contract.
std::string textPage(int number)
{
    std::string s = "BT /F1 10 Tf 56 800 Td 12 TL\n";
    for (int line = 0; line < 60; ++line)
        s += "(" + std::to_string(number * 100 + line) + "  Transfer to account " + std::to_string(10000 + (number * 7919 + line * 104729) % 89999)
            + "  reference " + std::to_string((number * 31 + line * 17) % 997) + "  $" + std::to_string((number * 104729 + line * 7919) % 99999) + "."
            + std::to_string(10 + (number + line) % 89) + ") '\n";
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

// A photo-like picture: broad lit shapes with soft edges, sharp-edged objects,
// fine texture and sensor grain, so JPEG sizes and decode work are those of a
// phone photo rather than of flat colour.
QImage photo(int w, int h, quint32 seed, bool alpha)
{
    QRandomGenerator random(seed);
    struct Blob {
        double x, y, r, red, green, blue;
    };
    std::vector<Blob> blobs;
    for (int k = 0; k < 12; ++k)
        blobs.push_back({random.bounded(double(w)), random.bounded(double(h)), 80 + random.bounded(400.0),
                         random.bounded(255.0), random.bounded(255.0), random.bounded(255.0)});
    const double fx = 0.05 + random.bounded(0.25), fy = 0.05 + random.bounded(0.25);
    QImage image(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            double r = 90 + 60.0 * y / h, g = 110 + 40.0 * x / w, b = 140 - 50.0 * y / h;
            for (const Blob &o : blobs) {
                const double d2 = ((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y)) / (o.r * o.r);
                if (d2 < 1) {
                    const double t = d2 < 0.8 ? 0.85 : 0.85 * (1 - d2) / 0.2; // soft rim
                    r += (o.red - r) * t, g += (o.green - g) * t, b += (o.blue - b) * t;
                }
            }
            const double texture = 22 * std::sin(x * fx + std::sin(y * fy) * 3) * std::sin(y * fy * 1.7);
            const int grain = int(random.bounded(41)) - 20;
            auto clamp = [](double v) { return uchar(std::clamp(int(v), 0, 255)); };
            uchar *p = line + x * (alpha ? 4 : 3);
            p[0] = clamp(r + texture + grain), p[1] = clamp(g + texture + grain), p[2] = clamp(b + texture + grain);
            if (alpha)
                p[3] = uchar(x < w / 8 ? 0 : 255);
        }
    }
    return image;
}

struct Inputs {
    QTemporaryDir dir;
    QString bigPdf;
    QStringList photos, pngs;
};

void writeInputs(const QDir &dir, Inputs &in)
{
    in.bigPdf = dir.filePath(QStringLiteral("statements.pdf"));
    writeBigPdf(in.bigPdf, 300);
    for (int i = 0; i < 30; ++i) {
        const QString p = dir.filePath(QStringLiteral("photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        writeBytes(p, imageBytes(photo(1600, 1200, quint32(i), false), "jpg", 93));
        in.photos << p;
    }
    for (int i = 0; i < 10; ++i) {
        const QString p = dir.filePath(QStringLiteral("scan_%1.png").arg(i));
        writeBytes(p, imageBytes(photo(800, 600, quint32(100 + i), true), "png"));
        in.pngs << p;
    }
}

Inputs &inputs()
{
    static Inputs in = [] {
        Inputs in;
        writeInputs(QDir(in.dir.path()), in);
        return in;
    }();
    return in;
}

// The sets of files each figure merges.
QStringList filesOf(const std::string &set)
{
    Inputs &in = inputs();
    if (set == "pdf")
        return {in.bigPdf};
    if (set == "jpegs")
        return in.photos;
    if (set == "both")
        return QStringList{in.bigPdf} + in.photos;
    if (set == "pngs")
        return in.pngs;
    return {};
}

double bytesOf(const QStringList &files)
{
    double total = 0;
    for (const QString &f : files)
        total += double(QFileInfo(f).size());
    return total;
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


// What the same run's merges are divided by: the I/O floor of each set.
std::map<std::string, double> &floors()
{
    static std::map<std::string, double> f;
    return f;
}

// Reads every input whole and writes as many bytes to a new file, with fsync:
// the least any merge of those files has to do.
double ioFloorSeconds(const QStringList &files, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<char> buffer;
    double total = 0;
    for (const QString &f : files) {
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
        if (fd < 0)
            return -1;
        const off_t size = lseek(fd, 0, SEEK_END);
        lseek(fd, 0, SEEK_SET);
        buffer.resize(size_t(size));
        if (!readAll(fd, buffer.data(), size_t(size)))
            return -1;
        ::close(fd);
        total += double(size);
    }
    const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> chunk(1 << 20, 'x');
    for (double left = total; left > 0; left -= double(chunk.size())) {
        const size_t n = size_t(std::min(left, double(chunk.size())));
        if (write(fd, chunk.data(), n) != ssize_t(n))
            return -1;
    }
    fsync(fd);
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_IoFloor(benchmark::State &state, const std::string &set)
{
    const QStringList files = filesOf(set);
    const QString out = inputs().dir.filePath(QStringLiteral("floor.bin"));
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = ioFloorSeconds(files, out);
        if (seconds < 0)
            state.SkipWithError("floor run failed");
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    floors()[set] = best;
    state.counters["input_MiB"] = bytesOf(files) / kMiB;
    state.counters["best_ms"] = best * 1000;
}

// The same run's best merge times, by set.
std::map<std::string, double> &merges()
{
    static std::map<std::string, double> m;
    return m;
}

QStringList mergeCommand(const QString &out, const QStringList &files)
{
    return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--merge"), out} + files;
}

void BM_Merge(benchmark::State &state, const std::string &set)
{
    const QStringList files = filesOf(set);
    const QString out = inputs().dir.filePath(QStringLiteral("merged_%1.pdf").arg(QString::fromStdString(set)));
    double peak = 0, best = 1e9;
    for (auto _ : state) {
        peak = std::max(peak, run(state, mergeCommand(out, files)));
        QFile f(out + QStringLiteral(".elapsed"));
        const double seconds = f.open(QIODevice::ReadOnly) ? f.readAll().toDouble() : -1;
        if (seconds <= 0)
            state.SkipWithError("no time from the merge");
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["output_MiB"] = double(QFileInfo(out).size()) / kMiB;
    state.counters["input_MiB"] = bytesOf(files) / kMiB;
    state.counters["best_ms"] = best * 1000;
    if (floors().count(set))
        state.counters["floor_x"] = best / floors()[set];
    if (set == "jpegs" || set == "pngs")
        state.counters["ms_per_image"] = best * 1000 / files.size();
    // The photos after the PDF, a photo at a time: no slower alone than after it.
    merges()[set] = best;
    if (set == "both" && merges().count("pdf"))
        state.counters["ms_per_image"] = (best - merges()["pdf"]) * 1000 / (files.size() - 1);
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
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["output_MiB"] = double(QFileInfo(out).size()) / kMiB;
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
// Each floor runs right before the merges it divides.
BENCHMARK_CAPTURE(BM_IoFloor, pdf, std::string("pdf"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_IoFloor, jpegs, std::string("jpegs"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_IoFloor, both, std::string("both"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_IoFloor, pngs, std::string("pngs"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Merge, pdf, std::string("pdf"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Merge, jpegs, std::string("jpegs"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Merge, both, std::string("both"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Merge, pngs, std::string("pngs"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_QpdfConcatenatePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    // bench_pdf_merge --merge <out> <files...>: one merge, as the app runs it;
    // its own time in seconds goes to <out>.elapsed.
    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0) {
        QCoreApplication app(argc, argv);
        if (argc < 4)
            return 0;
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QFile::decodeName(argv[i]);
        LibreOfficeConverter converter;
        QElapsedTimer timer;
        timer.start();
        const bool ok = mergeReportingFailure(files, QFile::decodeName(argv[2]), converter).isEmpty();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QFile f(QFile::decodeName(argv[2]) + QStringLiteral(".elapsed"));
        if (ok && f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(seconds, 'g', 9));
        return ok ? 0 : 1;
    }
    // bench_pdf_merge --write-inputs <dir>: the inputs, for a run through the app.
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        QCoreApplication app(argc, argv);
        QDir().mkpath(QFile::decodeName(argv[2]));
        Inputs in;
        writeInputs(QDir(QFile::decodeName(argv[2])), in);
        return 0;
    }
    startLauncher();
    QCoreApplication app(argc, argv);
    qputenv("TMPDIR", QFile::encodeName(inputs().dir.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
