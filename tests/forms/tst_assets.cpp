// The packaged images: present under the paths the pages load, decodable,
// with transparency where they sit on coloured backgrounds, and of usable
// shapes. The window icon carries every size Windows asks for.

#include <QFile>
#include <algorithm>
#include <cmath>
#include <QImage>
#include <QtEndian>
#include <QtTest>

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void packagedImages_data();
    void packagedImages();
    void mosaicTileHasAlphaToStamp();
    void mosaicTileReadsAsPixelBlocks();
    void windowIcon();
};

void TestAssets::packagedImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("minSize");
    // Both bounds are inclusive. A row with 1.0 and 1.0 accepts only a square picture, while 2.8
    // to 4.2 accepts a 900 x 300 logo, whose ratio is 3.0.
    QTest::addColumn<double>("minRatio"); // width / height
    QTest::addColumn<double>("maxRatio");
    const QSize logo(128, 128);
    QTest::newRow("product logo") << "assets/logo/ombrix_logo.png" << QSize(256, 256) << 1.0 << 1.0;
    QTest::newRow("full logo") << "assets/logo/Full_Logo.png" << QSize(512, 128) << 2.8 << 4.2;
    QTest::newRow("company logo") << "assets/logo/Lumaqi_logo.png" << QSize(400, 128) << 2.0 << 4.2;
    for (const char *lender : {"PHD", "PMA", "ORDE", "PRZ", "Mezy"})
        QTest::addRow("lender %s", lender) << QStringLiteral("assets/Lender Icon/%1.png").arg(QLatin1String(lender))
                                           << logo << 1.0 << 1.0;
    QTest::newRow("linux icon") << "assets/icon/ombrix-toolbox.png" << QSize(256, 256) << 1.0 << 1.0;
    QTest::newRow("mosaic tile") << "assets/mosaic/mosaic_tile.png" << QSize(16, 16) << 1.0 << 1.0;
}

void TestAssets::packagedImages()
{
    QFETCH(QString, path);
    QFETCH(QSize, minSize);
    QFETCH(double, minRatio);
    QFETCH(double, maxRatio);
    const QImage image(QStringLiteral(":/") + path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QVERIFY(image.width() >= minSize.width() && image.height() >= minSize.height());
    const double ratio = double(image.width()) / image.height();
    QVERIFY2(ratio >= minRatio && ratio <= maxRatio, qPrintable(QString::number(ratio)));
    QVERIFY(image.hasAlphaChannel());
    // Logos sit on light-blue or white squares: their corners are see-through.
    if (!path.contains(QLatin1String("mosaic")))
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestAssets::mosaicTileHasAlphaToStamp()
{
    const QImage tile = QImage(QStringLiteral(":/assets/mosaic/mosaic_tile.png")).convertToFormat(QImage::Format_ARGB32);
    // Converting a null image gives a null image, so this check after the conversion still catches
    // a tile that failed to load.
    QVERIFY(!tile.isNull());
    // Resized to 28 x 28 for stamping: it must still be a pattern, not one flat colour.
    const QImage small = tile.scaled(28, 28, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            colours.insert(small.pixel(x, y));
            // The comparison adds 1 or 0. Of the 784 pixels, more than 392 must have an alpha
            // above 128 to pass the last check.
            opaque += qAlpha(small.pixel(x, y)) > 128;
        }
    QVERIFY(colours.size() >= 8);
    QVERIFY(opaque > 28 * 28 / 2);
}

// A stamp must look like a pixelated picture: large blocks of one colour
// each, tones that drift across the tile. Light and dark cells taking turns
// read as the see-through checkerboard of an image editor instead.
void TestAssets::mosaicTileReadsAsPixelBlocks()
{
    const QImage tile = QImage(QStringLiteral(":/assets/mosaic/mosaic_tile.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!tile.isNull());
    const QImage stamp = tile.scaled(28, 28, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The stamp's blocks: runs of one colour along the first row and column.
    auto runs = [&](bool alongRow) {
        QList<int> starts{0};
        for (int k = 1; k < 28; ++k) {
            const QRgb a = alongRow ? stamp.pixel(k - 1, 0) : stamp.pixel(0, k - 1);
            const QRgb b = alongRow ? stamp.pixel(k, 0) : stamp.pixel(0, k);
            if (a != b)
                starts << k;
        }
        starts << 28;
        return starts;
    };
    const QList<int> cols = runs(true), rows = runs(false);
    const int blocksX = cols.size() - 1, blocksY = rows.size() - 1;
    QVERIFY2(blocksX >= 3 && blocksY >= 3, "too few blocks to read as pixels");
    struct Block { int bx, by; QRgb colour; };
    QList<Block> blocks;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx) {
            // Coarse: at least 6 stamp pixels a side, like the 8-pixel blocks of the pixelation.
            QVERIFY2(cols[bx + 1] - cols[bx] >= 6 && rows[by + 1] - rows[by] >= 6,
                     qPrintable(QStringLiteral("block %1,%2 is small").arg(bx).arg(by)));
            const QRgb c = stamp.pixel(cols[bx], rows[by]);
            for (int y = rows[by]; y < rows[by + 1]; ++y)
                for (int x = cols[bx]; x < cols[bx + 1]; ++x)
                    QVERIFY2(stamp.pixel(x, y) == c, qPrintable(QStringLiteral("block %1,%2 is not one colour").arg(bx).arg(by)));
            blocks.append({bx, by, c});
        }
    auto lightness = [](QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); };
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    double lo = 255, hi = 0, chroma = 0;
    for (const Block &b : blocks) {
        const double l = lightness(b.colour);
        sum[(b.bx + b.by) % 2] += l;
        ++count[(b.bx + b.by) % 2];
        lo = std::min(lo, l);
        hi = std::max(hi, l);
        chroma = std::max<double>(chroma, std::max({qRed(b.colour), qGreen(b.colour), qBlue(b.colour)})
                                              - std::min({qRed(b.colour), qGreen(b.colour), qBlue(b.colour)}));
    }
    const double parityGap = std::abs(sum[0] / count[0] - sum[1] / count[1]);
    QVERIFY2(parityGap < 12, qPrintable(QStringLiteral("alternate cells differ by %1 in lightness").arg(parityGap)));
    QVERIFY2(hi - lo >= 30, "the blocks are too alike to hide anything");
    QVERIFY2(chroma >= 25, "grey blocks only");
}

void TestAssets::windowIcon()
{
    QFile ico(QStringLiteral(OMBRIX_SOURCE_DIR "/windows/runner/resources/app_icon.ico"));
    QVERIFY(ico.open(QIODevice::ReadOnly));
    const QByteArray data = ico.readAll();
    // The header takes 6 bytes, so this must hold before the three 16-bit reads below.
    QVERIFY(data.size() > 6);
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    QCOMPARE(qFromLittleEndian<quint16>(d + 0), quint16(0));
    QCOMPARE(qFromLittleEndian<quint16>(d + 2), quint16(1)); // icon, not cursor
    const int count = qFromLittleEndian<quint16>(d + 4);
    QSet<int> sizes;
    for (int i = 0; i < count; ++i) {
        const uchar *entry = d + 6 + 16 * i;
        // Entries are 16 bytes each after the 6-byte header, so entry 4 needs 6 + 16 * 5 = 86
        // bytes. Checking before the first read of the entry makes a count too large for the file
        // fail here.
        QVERIFY(6 + 16 * (i + 1) <= data.size());
        // One byte cannot hold 256, so the icon format stores that size as 0.
        const int w = entry[0] ? entry[0] : 256;
        const int h = entry[1] ? entry[1] : 256;
        QCOMPARE(w, h);
        const quint32 bytes = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        QVERIFY(offset + bytes <= quint32(data.size()));
        sizes.insert(w);
    }
    for (int wanted : {16, 24, 32, 48, 256})
        QVERIFY2(sizes.contains(wanted), qPrintable(QString::number(wanted)));
}

QTEST_GUILESS_MAIN(TestAssets)
#include "tst_assets.moc"
