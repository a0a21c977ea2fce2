// The merge page's file list and the small text rules around it.
#include "file_list.h"
#include "merge_pdf_page_state.h"
#include "merge_pipeline.h"
#include "win32/word_convert.h"

#include "common/clock.h"

#include <QDate>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrix::pdf_merge;

// Checks the merge page's list handling and the pure text functions behind it, without merging
// anything. initTestCase creates empty files and one folder in m_dir; paths() turns short names
// into full paths there, and the list tests feed these to a fresh MergePdfPageState and compare
// files() and its signals. The remaining tests pass strings, dates or folders to free functions
// and compare the result with a table row. The win32 functions build text and start nothing here,
// so they need neither PowerShell nor Word. The tests share the folder on disk but no page state,
// so they do not depend on each other's order.
class TestMergeFileList : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Names are files in the test folder; "./x" reaches x through another text.
    QStringList paths(const QStringList &names) const
    {
        QStringList out;
        // Joined as plain text with no cleaning, so "./a.pdf" keeps its dot and remains a
        // different string from the path of "a.pdf".
        for (const QString &name : names)
            out << m_dir.path() + u'/' + name;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The files stay empty because the tests need them to exist, not to be readable documents.
        // missing.pdf is used by addFiles as an absent file, so it must not be added here.
        for (const char *name : {"a.pdf", "b.PNG", "REPORT.PDF", "notes.txt", "photo.jpeg", "letter.docx", "old.doc",
                                 "scan.jpg", "noextension"}) {
            QFile f(m_dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A folder whose name has an accepted extension: addFiles expects it to be left out, and
        // dialogFolders uses it as a folder that exists.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.pdf")));
    }

    // Both kinds of slash separate, whatever the platform, and the last of either kind decides:
    // "C:\docs/sub\x.pdf" gives "x.pdf". A path ending in a separator has an empty name.
    void fileNameOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix") << "/home/ann/Offer.docx" << "Offer.docx";
        QTest::newRow("windows") << "C:\\Users\\Ann\\Scan.JPEG" << "Scan.JPEG";
        QTest::newRow("mixed separators") << "C:\\docs/sub\\x.pdf" << "x.pdf";
        QTest::newRow("bare name") << "plain.pdf" << "plain.pdf";
        QTest::newRow("ends in separator") << "/home/ann/" << "";
        QTest::newRow("ends in backslash") << "C:\\docs\\" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dots in folder") << "/a.b/c" << "c";
    }

    // The pipeline and the page state each offer a _fileNameOf; running both over one table keeps
    // their answers the same.
    void fileNameOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(_fileNameOf(path), name);
        QCOMPARE(MergePdfPageState::_fileNameOf(path), name);
    }

    // The extension comes from the file name, not the whole path, so "/x.pdf/README" has none. It
    // is lower-cased and lacks the dot, and a name that is nothing but ".pdf" still counts as
    // having one.
    void extensionOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case") << "Scan.JPEG" << "jpeg";
        QTest::newRow("last dot wins") << "photos.backup.png" << "png";
        QTest::newRow("no dot") << "/x/README" << "";
        QTest::newRow("dot only in folder") << "/x.pdf/README" << "";
        QTest::newRow("trailing dot") << "name." << "";
        QTest::newRow("hidden file") << "/home/.pdf" << "pdf";
        QTest::newRow("windows path") << "C:\\A.B\\Offer.DocX" << "docx";
        QTest::newRow("ends in separator") << "/a/b.pdf/" << "";
    }

    void extensionOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QCOMPARE(_extensionOf(path), extension);
    }

    void addFiles_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("expected");
        const QStringList start{"a.pdf", "scan.jpg"};
        // With replace set, a choice containing nothing acceptable keeps the old list instead of
        // emptying it. If at least one file passes, as in the next row, the accepted files take
        // the list's place.
        QTest::newRow("choose only a .txt: list untouched")
            << start << QStringList{"notes.txt"} << true << start;
        QTest::newRow("choose two good and a .txt: replaced")
            << start << QStringList{"photo.jpeg", "notes.txt", "letter.docx"} << true
            << QStringList{"photo.jpeg", "letter.docx"};
        QTest::newRow("choose nothing acceptable into empty list")
            << QStringList{} << QStringList{"noextension", "folder.pdf"} << true << QStringList{};
        QTest::newRow("drop appends in order")
            << start << QStringList{"old.doc", "b.PNG"} << false << QStringList{"a.pdf", "scan.jpg", "old.doc", "b.PNG"};
        QTest::newRow("drop a file already listed")
            << start << QStringList{"scan.jpg"} << false << start;
        QTest::newRow("drop the same file twice at once")
            << QStringList{} << QStringList{"a.pdf", "a.pdf"} << false << QStringList{"a.pdf"};
        QTest::newRow("drop a folder") << start << QStringList{"folder.pdf"} << false << start;
        QTest::newRow("missing file left out")
            << QStringList{} << QStringList{"missing.pdf", "a.pdf"} << false << QStringList{"a.pdf"};
        QTest::newRow("upper-case extension accepted")
            << QStringList{} << QStringList{"REPORT.PDF"} << false << QStringList{"REPORT.PDF"};
        // Duplicates are recognised by their path text, so two spellings of one file both stay in
        // the list.
        QTest::newRow("same file through another text is listed twice")
            << QStringList{"a.pdf"} << QStringList{"./a.pdf"} << false << QStringList{"a.pdf", "./a.pdf"};
        // Duplicates are judged within the new choice: a.pdf was in the old list, yet it is kept
        // because that list is being replaced.
        QTest::newRow("replace keeps duplicates out")
            << start << QStringList{"scan.jpg", "scan.jpg", "a.pdf"} << true << QStringList{"scan.jpg", "a.pdf"};
    }

    void addFiles()
    {
        QFETCH(QStringList, initial);
        QFETCH(QStringList, added);
        QFETCH(bool, replace);
        QFETCH(QStringList, expected);
        MergePdfPageState state;
        state._addFiles(paths(initial));
        QCOMPARE(state.files(), paths(initial));
        // The spy starts after the initial files are in, so it counts the signals of the second
        // call alone.
        QSignalSpy changed(&state, &MergePdfPageState::filesChanged);
        state._addFiles(paths(added), replace);
        QCOMPARE(state.files(), paths(expected));
        // Expects one signal per call however many files were added, and none when the list ends
        // up as it was.
        QCOMPARE(changed.count(), paths(expected) == paths(initial) ? 0 : 1);
    }

    // step -1 moves a file towards the start and 1 towards the end, swapping it with its
    // neighbour. A move that would leave the list, or an index outside it, changes nothing.
    void moveFile_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"a.pdf", "scan.jpg", "old.doc"};
        QTest::newRow("middle up") << 1 << -1 << QStringList{"scan.jpg", "a.pdf", "old.doc"};
        QTest::newRow("middle down") << 1 << 1 << QStringList{"a.pdf", "old.doc", "scan.jpg"};
        QTest::newRow("first up: nothing") << 0 << -1 << abc;
        QTest::newRow("last down: nothing") << 2 << 1 << abc;
        QTest::newRow("first down") << 0 << 1 << QStringList{"scan.jpg", "a.pdf", "old.doc"};
        QTest::newRow("last up") << 2 << -1 << QStringList{"a.pdf", "old.doc", "scan.jpg"};
        QTest::newRow("index out of range") << 5 << -1 << abc;
        QTest::newRow("negative index") << -1 << 1 << abc;
    }

    void moveFile()
    {
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(QStringList, expected);
        MergePdfPageState state;
        state._addFiles(paths({"a.pdf", "scan.jpg", "old.doc"}));
        state._moveFile(index, step);
        QCOMPARE(state.files(), paths(expected));
    }

    void removeAndCount()
    {
        MergePdfPageState state;
        QVERIFY(!state.canFinish());
        state._addFiles(paths({"a.pdf", "scan.jpg", "old.doc"}));
        QCOMPARE(state.countLine(), QStringLiteral("3 files selected"));
        QVERIFY(state.canFinish());
        state._removeFile(1);
        QCOMPARE(state.files(), paths({"a.pdf", "old.doc"}));
        // Index 7 is past the end of a two-file list, and the call is expected to do nothing.
        state._removeFile(7);
        QCOMPARE(state.files().size(), 2);
        state._removeFile(0);
        QCOMPARE(state.countLine(), QStringLiteral("1 file selected"));
        // The spy is set up with one file left, so it sees just the step from 1 file to 0, the
        // point where canFinish turns false.
        QSignalSpy finishable(&state, &MergePdfPageState::canFinishChanged);
        state._removeFile(0);
        QVERIFY(state.files().isEmpty());
        QVERIFY(!state.canFinish());
        QCOMPARE(finishable.count(), 1);
    }

    // The drop is expected to clear the dragging flag itself, with no separate
    // _setDragging(false). Of the two URLs only the local file enters the list; the web address is
    // left out.
    void droppingEndsTheDrag()
    {
        MergePdfPageState state;
        state._setDragging(true);
        QVERIFY(state.dragging());
        state._dropUrls({QUrl::fromLocalFile(paths({"a.pdf"}).first()), QUrl(QStringLiteral("https://example.com/x.pdf"))});
        QVERIFY(!state.dragging());
        QCOMPARE(state.files(), paths({"a.pdf"}));
    }

    void chosenFilesReplaceTheList()
    {
        MergePdfPageState state;
        state._addFiles(paths({"a.pdf"}));
        state._filesChosen({QUrl::fromLocalFile(paths({"b.PNG"}).first())});
        QCOMPARE(state.files(), paths({"b.PNG"}));
        // An empty choice, such as a dialog closed without picking, leaves the list as it was even
        // though choosing normally replaces it.
        state._filesChosen({});
        QCOMPARE(state.files(), paths({"b.PNG"}));
    }

    // With an empty list _finish asks for nothing; once a file is listed, the same call emits
    // saveDialogRequested once.
    void finishNeedsFiles()
    {
        MergePdfPageState state;
        QSignalSpy asked(&state, &MergePdfPageState::saveDialogRequested);
        state._finish();
        QCOMPARE(asked.count(), 0);
        state._addFiles(paths({"a.pdf"}));
        state._finish();
        QCOMPARE(asked.count(), 1);
    }

    // A path already ending in .pdf, in either case, is kept as typed. Any other ending is
    // extended, not replaced: "Merged.docx" becomes "Merged.docx.pdf". Blank input gives an empty
    // path rather than a file named ".pdf".
    void outputPath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << "/home/ann/Merged" << "/home/ann/Merged.pdf";
        QTest::newRow("upper-case extension kept") << "/home/ann/Merged.PDF" << "/home/ann/Merged.PDF";
        QTest::newRow("other extension") << "/home/ann/Merged.docx" << "/home/ann/Merged.docx.pdf";
        QTest::newRow("case of the rest kept") << "C:\\Out\\MyFile" << "C:\\Out\\MyFile.pdf";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }

    void outputPath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(outputPathFor(chosen), path);
    }

    void defaultOutputName_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("name");
        // The suffix is day then month, two digits each, so 5 March gives 0503, where month first
        // would give 0305. The year does not appear: both 29 February rows give the same name.
        QTest::newRow("5 March") << QDate(2025, 3, 5) << "Ombrix Merge_0503.pdf";
        QTest::newRow("14 December") << QDate(2023, 12, 14) << "Ombrix Merge_1412.pdf";
        QTest::newRow("29 February") << QDate(2024, 2, 29) << "Ombrix Merge_2902.pdf";
        QTest::newRow("30 June") << QDate(2027, 6, 30) << "Ombrix Merge_3006.pdf";
        QTest::newRow("1 July") << QDate(2026, 7, 1) << "Ombrix Merge_0107.pdf";
        QTest::newRow("31 December") << QDate(2026, 12, 31) << "Ombrix Merge_3112.pdf";
        QTest::newRow("29 February 2028") << QDate(2028, 2, 29) << "Ombrix Merge_2902.pdf";
    }

    void defaultOutputName()
    {
        QFETCH(QDate, today);
        QFETCH(QString, name);
        QCOMPARE(defaultOutputNameFor(today), name);
        // The page's save dialog proposes it for the clock's today.
        ombrix::setTodayProvider([today] { return today; });
        const MergePdfPageState state;
        const QString proposed = QFileInfo(state.defaultOutputUrl().toLocalFile()).fileName();
        // The provider is cleared before the comparison because a failing QCOMPARE returns at
        // once, which would leave the fixed date installed for later tests.
        ombrix::setTodayProvider({});
        QCOMPARE(proposed, name);
    }

    // Where the dialogs open; a folder that does not exist never counts, and the
    // working directory is never a candidate.
    void dialogFolders_data()
    {
        QTest::addColumn<QString>("lastChosen");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("expectChoose");
        QTest::addColumn<QString>("expectSave");
        // The rows hold path names only. dialogFolders creates Documents and home, folder.pdf
        // comes from initTestCase, and Missing and gone must stay absent for the fallback rows to
        // mean anything.
        const QString docs = m_dir.filePath(QStringLiteral("Documents"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString here = m_dir.path();
        const QString sub = m_dir.filePath(QStringLiteral("folder.pdf"));
        QTest::newRow("first run: Documents") << QString() << QStringList() << docs << docs << docs;
        QTest::newRow("no Documents folder: home") << QString() << QStringList() << m_dir.filePath("Missing") << home
                                                   << home;
        QTest::newRow("desktop names none: home") << QString() << QStringList() << QString() << home << home;
        QTest::newRow("chosen before, list empty") << sub << QStringList() << docs << sub << docs;
        // The two dialogs start from different hints. Choosing looks at the last chosen folder,
        // saving at the folder of the first listed file, and both fall back to Documents and then
        // home. Here nothing was chosen before, so choosing opens Documents while saving opens the
        // folder of a.pdf; the second file's folder is not considered.
        QTest::newRow("list: the first file's folder") << QString() << QStringList{here + "/a.pdf", sub + "/x.png"}
                                                       << docs << docs << here;
        QTest::newRow("chosen folder gone") << m_dir.filePath("gone") << QStringList{here + "/a.pdf"} << docs << docs
                                            << here;
        QTest::newRow("first file's folder gone") << here << QStringList{m_dir.filePath("gone/a.pdf")} << docs << here
                                                  << docs;
    }
    void dialogFolders()
    {
        QFETCH(QString, lastChosen);
        QFETCH(QStringList, files);
        QFETCH(QString, documents);
        QFETCH(QString, expectChoose);
        QFETCH(QString, expectSave);
        // mkpath also succeeds when the folder is already there, so this can run again for each
        // row.
        QDir(m_dir.path()).mkpath(QStringLiteral("Documents"));
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QCOMPARE(chooseDialogFolder(lastChosen, documents, home), expectChoose);
        QCOMPARE(saveDialogFolder(files, documents, home), expectSave);
    }

    // PowerShell accepts the curly quotes U+2018 to U+201B as single quotes too, so each of them
    // has to be doubled, with the same character, or it would end the string early. Inside single
    // quotes, $ and backticks have no special meaning and stay as they are.
    void psQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "C:\\Docs\\Offer.docx" << "'C:\\Docs\\Offer.docx'";
        QTest::newRow("apostrophe") << "O'Brien.docx" << "'O''Brien.docx'";
        QTest::newRow("left single quote") << "O\u2018Brien" << "'O\u2018\u2018Brien'";
        QTest::newRow("right single quote") << "O\u2019Brien" << "'O\u2019\u2019Brien'";
        QTest::newRow("low single quote") << "O\u201ABrien" << "'O\u201A\u201ABrien'";
        QTest::newRow("reversed single quote") << "O\u201BBrien" << "'O\u201B\u201BBrien'";
        // Three quotes in, eight characters out: each quote doubled makes six, plus the enclosing
        // pair.
        QTest::newRow("mixed") << "'\u2019'" << "'''\u2019\u2019'''";
        QTest::newRow("double quote and dollar left alone") << "a \"$(x)\" `b`" << "'a \"$(x)\" `b`'";
        QTest::newRow("empty") << "" << "''";
    }

    void psQuote()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdU16String(win32::_psQuote(text.toStdU16String())), quoted);
    }

    void wordScript()
    {
        const QString script = QString::fromStdU16String(
            win32::wordConvertScript(u"C:\\In\\O'Brien.docx", u"C:\\Temp\\1_O'Brien.docx.pdf"));
        // The script has to be one line, as it travels inside a single -Command argument.
        QVERIFY(!script.contains(u'\n'));
        const QStringList inOrder{
            "$ErrorActionPreference = 'Stop';", "= 'C:\\In\\O''Brien.docx';", "= 'C:\\Temp\\1_O''Brien.docx.pdf';",
            "= $null", "try {", "New-Object -ComObject Word.Application", ".Visible = $false",
            ".Documents.Open(", "$false, $true)", ".ExportAsFixedFormat(", ", 17)", "finally {", ".Close(0) | Out-Null",
            ".Quit() | Out-Null"};
        // Each search starts after the previous match, so the parts have to appear in this order.
        // A .Close(0) placed before "finally {" would fail, even though the text is present.
        qsizetype at = 0;
        for (const QString &part : inOrder) {
            const qsizetype found = script.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(part));
            at = found + part.size();
        }
    }

    // An argument is quoted when it is empty or contains a space or a quote. Inside the quotes,
    // backslashes are literal unless a quote follows them, so just those runs are doubled.
    void windowsArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("simple") << "-NoProfile" << "-NoProfile";
        QTest::newRow("spaces") << "a b" << "\"a b\"";
        QTest::newRow("inner quote") << "say \"hi\"" << "\"say \\\"hi\\\"\"";
        // The last backslash would otherwise escape the closing quote, so it is doubled.
        QTest::newRow("trailing backslash") << "C:\\My Docs\\" << "\"C:\\My Docs\\\\\"";
        // One backslash before a quote becomes three: two stand for the backslash itself and the
        // third escapes the quote.
        QTest::newRow("backslash before quote") << "a\\\"b c" << "\"a\\\\\\\"b c\"";
        QTest::newRow("inner backslashes literal") << "C:\\a b\\c" << "\"C:\\a b\\c\"";
        // Without the pair of quotes an empty argument would vanish from the command line.
        QTest::newRow("empty") << "" << "\"\"";
    }

    void windowsArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdU16String(win32::quoteWindowsArgument(argument.toStdU16String())), quoted);
    }

    // The whole script is passed as one quoted argument. Its single quotes pass through unchanged,
    // since Windows argument parsing gives them no meaning.
    void powerShellCommandLine()
    {
        QCOMPARE(QString::fromStdU16String(win32::powerShellCommandLine(u"$a = 'x y'")),
                 QStringLiteral("powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"$a = 'x y'\""));
    }
};

// Runs on a QCoreApplication: the page state is exercised without any window or dialog, and the
// save dialog appears here just as a signal.
QTEST_GUILESS_MAIN(TestMergeFileList)
#include "tst_merge_file_list.moc"
