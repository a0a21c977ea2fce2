#include "app/startup.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrix::app;

// The fonts deployed beside the Windows program, added at start only where
// the system lacks the family.
class TstBundledFonts : public QObject {
    Q_OBJECT

private slots:
    void addsFontsWhereTheFamilyIsMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(QStringLiteral(OMBRIX_ROBOTO_DIR "/Roboto-Regular.ttf"), dir.filePath("Roboto-Regular.ttf")));
        QVERIFY(QFile::copy(QStringLiteral(OMBRIX_ROBOTO_DIR "/Roboto-Bold.ttf"), dir.filePath("Roboto-Bold.ttf")));
        // Neither counts: not a font, and not a font file.
        QFile bad(dir.filePath("Broken.ttf"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a font");
        bad.close();
        QFile readme(dir.filePath("README.txt"));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.close();

        QCOMPARE(loadBundledFonts(dir.path(), QStringLiteral("Ombrix No Such Family")), 2);
        QVERIFY(QFontDatabase::hasFamily(QStringLiteral("Roboto")));
        QVERIFY(QFontDatabase::styles(QStringLiteral("Roboto")).contains(QStringLiteral("Bold")));
        // Present now (or from the start, where the system has it): nothing more is added.
        QCOMPARE(loadBundledFonts(dir.path(), QStringLiteral("Roboto")), 0);
    }

    void missingFolderAddsNothing()
    {
        QCOMPARE(loadBundledFonts(QStringLiteral("no-such-folder"), QStringLiteral("Ombrix No Such Family")), 0);
    }
};

QTEST_MAIN(TstBundledFonts)
#include "tst_bundled_fonts.moc"
