// The merge page driven through its real controls in a window.
#include "fixtures.h"
#include "pdf_merge/merge_pdf_page_state.h"
#include "support/pixels.h"
#include "support/qml_test_util.h"
#include "support/x_input.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Only the modules this page uses.
Q_IMPORT_QML_PLUGIN(Ombrix_PdfMergePlugin)
Q_IMPORT_QML_PLUGIN(Ombrix_CommonPlugin)

using namespace ombrix::pdf_merge;
using namespace ombrix::test;

// The documents folder of the test's own home (see main).
static QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// QTest runs the private slots in the order they stand here, with init() before and cleanup()
// after each test function and each data row. The page is new every time, but m_dir lives as long
// as the object, so files written by one test are still there for the next. Output names therefore
// differ from test to test where a file left over would change the outcome.
class TestMergePage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QmlHarness> m_page;
    // Read from the page's "pageState" property and valid only as long as m_page holds that page.
    // Whoever resets or replaces m_page must clear this pointer or fetch it again.
    MergePdfPageState *m_state = nullptr;

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Search by the visual tree: delegates of views are not QObject children.
    static QQuickItem *findVisual(QQuickItem *from, const QString &name)
    {
        // Depth first, starting with `from` itself, and the first match wins. Hidden items are
        // found too, so finding an item says nothing about whether it can be seen; tests check
        // isVisible() separately.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *hit = findVisual(child, name))
                return hit;
        return nullptr;
    }

    // Null when nothing has that name yet. Tests poll this with QTRY_VERIFY for list rows, whose
    // delegates may appear a little after the list has changed.
    QQuickItem *find(const QString &name) const { return findVisual(m_page->root, name); }

    QQuickItem *item(const QString &name) const
    {
        // A missing item ends the whole test program with its name printed, not just the current
        // test. For rows that are still to be created, wait with find() first and call item()
        // afterwards.
        QQuickItem *found = find(name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        // QVERIFY2 returns from the function it stands in, so a hidden target marks the test as
        // failed and sends no click, but the calling test goes on to its next line. The other
        // helpers that use QVERIFY behave the same way.
        QVERIFY2(target->isVisible(), qPrintable(name));
        // The mouse event needs window coordinates, while width and height are the item's own. A
        // 100 x 40 button whose corner lies at (20, 60) in the scene is clicked at (70, 80).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_page->window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QPoint dropPoint() const
    {
        // A point 15% across and 20% down the zone: for a zone of 400 x 300 that is (60, 60) from
        // its corner, then mapped to window coordinates.
        QQuickItem *zone = find(QStringLiteral("dropZone"));
        return zone->mapToScene(QPointF(zone->width() * 0.15, zone->height() * 0.2)).toPoint();
    }

    void drop(const QStringList &paths)
    {
        // The drag events keep a pointer to this object and do not own it, so it has to outlive
        // all three of them.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QWindow *window = m_page->window.get();
        // The three events follow the order of a real drag: enter, move, drop. sendEvent()
        // delivers before it returns, which is why dragging() can be checked directly between the
        // move and the drop, without waiting.
        QDragEnterEvent enter(dropPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &enter);
        QDragMoveEvent move(dropPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &move);
        QVERIFY(m_state->dragging());
        QDropEvent dropped(dropPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &dropped);
    }

    // The widgets file dialog the page's dialog fell back to, once shown.
    static QFileDialog *shownFileDialog()
    {
        // Null while no file dialog is visible, so tests poll it both to wait for a dialog and,
        // negated, to wait until it has gone. Hidden dialogs are passed over because a closed one
        // may still exist among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }

    // Index of `name` in the dialog's file list, once the folder has been read.
    static QModelIndex listed(QListView *view, const QString &name)
    {
        // Rows are counted below the view's root index, which is the folder being shown. An
        // invalid index means the name is not listed: the folder has not been read yet, or the
        // name filter leaves the file out.
        QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    }

    // Real input through the X server, as a person gives it: a popup a
    // dialog leaves behind holds the pointer there, where no synthesised
    // event goes.
    static bool xdotool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        // True only when the tool started, ended within 10 seconds and returned 0. Waiting here
        // does not run this program's event loop, so the input it caused is handled later, when
        // the test next processes events, for example in a QTRY macro.
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    static void clickOnScreen(QQuickItem *target)
    {
        // The tool moves the real pointer, so it needs screen coordinates, not the window
        // coordinates that click() uses.
        const QPoint at = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        // With --sync the command returns after the pointer has moved, so the click that follows
        // cannot land at the old position.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                         QString::number(at.y())}));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    }

    // Types a name into the dialog's name box and presses Enter, as a person
    // does: the completion list is open by then, the dialog closes on the key.
    static void typeNameAndEnter(QFileDialog *dialog, const QString &name)
    {
        // This is the name box inside Qt's own widgets dialog, found by its object name. A
        // desktop's native dialog would have no such child.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // Keys sent through the X server go to the window that has the focus, not to a widget of
        // our choosing. The dialog has to be active, with its name box focused, before typing
        // starts.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        edit->clear();
        QTest::qWait(200); // the X focus follows the activation
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), name}));
        // The keys arrive one by one, 30 ms apart. Enter must not be sent before the whole name is
        // in the box, or the dialog would take a shortened name. The wait for the completion popup
        // after this may time out without failing the test.
        QTRY_COMPARE(edit->text(), name);
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000);
        QTest::qWait(200);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY(!dialog->isVisible());
    }

    static QQuickItem *buttonWithText(QQuickItem *from, const QString &text)
    {
        // Compares the button's text property exactly, including case, whatever capitals the style
        // paints. Searches start at the window's content item because a dialog's buttons are drawn
        // in the window's overlay, not below the page's root.
        if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *hit = buttonWithText(child, text))
                return hit;
        return nullptr;
    }

    static QPushButton *acceptButton(QFileDialog *dialog)
    {
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (!box)
            return nullptr;
        // An open dialog has an Open button and a save dialog a Save button; button() gives null
        // for one the box lacks, so one helper serves both. The result is null if neither is
        // there.
        QPushButton *b = box->button(QDialogButtonBox::Open);
        return b ? b : box->button(QDialogButtonBox::Save);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_page = std::make_unique<QmlHarness>("import Ombrix.PdfMerge\nMergePdfPage {}");
        // value() gives null if the property is missing or has another type, so the check after it
        // catches a page that failed to load as expected.
        m_state = m_page->root->property("pageState").value<MergePdfPageState *>();
        QVERIFY(m_state);
        for (const char *name : {"first.pdf", "second.pdf", "third.pdf"})
            writePdf(file(QString::fromLatin1(name)), {QSizeF(595, 842)});
        // The inputs are written again before every test because m_dir is shared. broken.png has
        // an accepted ending but no image data, so it gets into the list and fails only when
        // merged; notes.txt has an ending the page refuses.
        writeBytes(file(QStringLiteral("photo.jpg")), imageBytes(gradientImage(64, 48, false), "jpg"));
        writeBytes(file(QStringLiteral("broken.png")), "not an image");
        writeBytes(file(QStringLiteral("notes.txt")), "not for the bundle");
    }

    void cleanup()
    {
        // Does nothing more when a test has already destroyed the page itself, as the one about
        // leaving during a run does.
        m_page.reset();
        m_state = nullptr;
    }

    void emptyPageCannotFinish()
    {
        QVERIFY(!item(QStringLiteral("finishButton"))->isEnabled());
        QVERIFY(item(QStringLiteral("chooseFilesButton"))->isEnabled());
        QVERIFY(!item(QStringLiteral("countLine"))->isVisible());
        QVERIFY(!item(QStringLiteral("fileList"))->isVisible());
    }

    // Disabled, "Finish" is still plainly there: a face that stands out from
    // the page and a readable label, and not the look it has when ready.
    void disabledFinishIsPlainlyThere()
    {
        QQuickItem *finish = item(QStringLiteral("finishButton"));
        QVERIFY(!finish->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(m_page->window.get()));
        // Takes a fresh picture of the window at each call and reads three colours from it: the
        // button's face, its label and the page beside it. It is called once with the button
        // disabled and once with it ready.
        const auto look = [&] {
            auto *face = finish->property("background").value<QQuickItem *>();
            const QImage shot = m_page->window->grabWindow();
            const QRectF r = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
            // Drawn 3 units in on every side, so that the button's edge and the page behind its
            // rounded corners do not count as face or label.
            const QRect area = imageRect(shot, r.adjusted(3, 3, -3, -3));
            // The face covers most of the area, so its colour is the commonest one there. The
            // label is then taken as the pixel that differs most from it, since text edges are
            // blended with the face.
            const QColor faceColour = commonColour(shot, area);
            const QColor ink = mostContrasting(shot, area, faceColour);
            // Six pixels to the left of the face's top left corner: for a face starting at (40,
            // 500) the page colour is read at (34, 500).
            const QColor pageColour = QColor::fromRgb(shot.pixel(imageRect(shot, r).topLeft() - QPoint(6, 0)));
            return std::tuple{faceColour, ink, pageColour};
        };
        const auto [face, ink, pageColour] = look();
        QVERIFY2(contrast(face, pageColour) >= 1.2,
                 qPrintable(QStringLiteral("face %1 on page %2").arg(face.name(), pageColour.name())));
        QVERIFY2(contrast(ink, face) >= 3.0, qPrintable(QStringLiteral("label %1 on %2").arg(ink.name(), face.name())));
        m_state->_addFiles({file(QStringLiteral("first.pdf"))});
        QTRY_VERIFY(finish->isEnabled());
        QTest::qWait(300); // the toolkit's colour change is animated
        const auto [readyFace, readyInk, readyPage] = look();
        // When even the ready button has practically the page's colour, no face was painted, and
        // comparing the ready face with the disabled one would show nothing.
        if (contrast(readyFace, readyPage) < 1.05)
            QSKIP("this platform draws no button faces (Qt's offscreen platform, as the Windows suites run)");
        QVERIFY2(contrast(readyFace, face) >= 2.0,
                 qPrintable(QStringLiteral("ready %1, disabled %2").arg(readyFace.name(), face.name())));
    }

    // A list longer than its box shows its scroll bar without being touched.
    void longListShowsItsScrollBar()
    {
        QStringList paths;
        for (int i = 0; i < 7; ++i) {
            const QString path = file(QStringLiteral("page%1.pdf").arg(i));
            writePdf(path, {QSizeF(595, 842)});
            paths << path;
        }
        m_state->_addFiles(paths);
        QQuickItem *list = item(QStringLiteral("fileList"));
        QTRY_VERIFY(list->isVisible());
        // Makes sure the seven rows really overflow the box. If they fitted, no bar would be
        // needed and the checks below would prove nothing.
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
        QQuickItem *bar = nullptr;
        for (QQuickItem *child : list->childItems())
            if (child->inherits("QQuickScrollBar"))
                bar = child;
        QVERIFY(bar);
        QTest::qWait(1500); // long past any fade of a bar that shows only while scrolled
        const QImage shot = m_page->window->grabWindow();
        const QRectF r = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QVERIFY2(r.width() >= 8, qPrintable(QString::number(r.width())));
        const QRect area = imageRect(shot, r);
        // The page colour is read 4 pixels right of the bar, or 4 pixels left of it if that falls
        // outside the picture. In a picture 800 wide with the bar ending at 798, 802 is too far,
        // so the left side is used.
        const QColor page = QColor::fromRgb(shot.pixel(area.right() + 4 < shot.width() ? area.right() + 4 : area.left() - 4,
                                                       area.center().y()));
        // The bar's area holds both thumb and track, and the thumb is taken as the pixel that
        // stands out most from the page.
        const QColor thumb = mostContrasting(shot, area, page);
        QVERIFY2(contrast(thumb, page) >= 1.5, qPrintable(QStringLiteral("bar %1 on %2").arg(thumb.name(), page.name())));
    }

    // Has to run before any test that chooses files through a dialog or _filesChosen(), because
    // the last folder is remembered for the whole run, even across pages. The tests above add
    // files through _addFiles().
    void chooseOpensTheDialog()
    {
        QObject *dialog = m_page->root->findChild<QObject *>(QStringLiteral("openDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Choose File"));
        click(QStringLiteral("chooseFilesButton"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(dialog->property("nameFilters").toStringList().join(u' ').contains(QLatin1String("*.docx")));
        // Nothing chosen yet in this run: the documents folder, not the working directory.
        QFileDialog *shown = nullptr;
        QTRY_VERIFY((shown = shownFileDialog()));
        // Canonical paths have symbolic links resolved, so a temporary folder reached under two
        // spellings still compares equal. The path is empty for a folder that does not exist, so
        // main() creates the documents folder beforehand.
        QCOMPARE(QDir(shown->directory()).canonicalPath(), QDir(documentsFolder()).canonicalPath());
        QVERIFY(QDir(shown->directory()).canonicalPath() != QDir::current().canonicalPath());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(m_state->files().isEmpty());
    }

    // On a desktop without dialogs of its own: click one file, Ctrl+click two
    // more, press the accept button; all three come in, in the list's order.
    void chooseFilesTakesSeveralAtOnce()
    {
        click(QStringLiteral("chooseFilesButton"));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose File"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(m_dir.path());
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        // Reading the folder takes time. Once third.pdf is listed the folder has been read, and
        // only then does the absence of notes.txt mean that the filter removed it.
        QTRY_VERIFY(listed(view, QStringLiteral("third.pdf")).isValid());
        // Not an accepted type: the filter keeps it out of the list.
        QVERIFY(!listed(view, QStringLiteral("notes.txt")).isValid());
        const QStringList picks{QStringLiteral("first.pdf"), QStringLiteral("photo.jpg"), QStringLiteral("third.pdf")};
        for (int i = 0; i < picks.size(); ++i) {
            const QRect at = view->visualRect(listed(view, picks[i]));
            // The first click is plain and starts a new selection; the second and third hold Ctrl
            // and add to it. A plain click each time would leave just third.pdf selected.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier, at.center());
        }
        QCOMPARE(view->selectionModel()->selectedRows().size(), 3);
        QPushButton *accept = acceptButton(dialog);
        QVERIFY(accept && accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_COMPARE(m_state->files(), QStringList({file(QStringLiteral("first.pdf")), file(QStringLiteral("photo.jpg")),
                                                    file(QStringLiteral("third.pdf"))}));
        QTRY_COMPARE(item(QStringLiteral("countLine"))->property("text").toString(), QStringLiteral("3 files selected"));
    }

    // The save dialog says "Save", proposes the day's name and saves where told.
    void saveDialogSaysSave()
    {
        m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("photo.jpg"))});
        QTRY_VERIFY(item(QStringLiteral("finishButton"))->isEnabled());
        click(QStringLiteral("finishButton"));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save merged PDF"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QPushButton *accept = acceptButton(dialog);
        QVERIFY(accept);
        // The button's text may carry an & that marks its shortcut letter, so "&Save" is compared
        // as "Save".
        QCOMPARE(accept->text().remove(u'&'), QStringLiteral("Save"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), m_state->_defaultOutputName());

        dialog->setDirectory(m_dir.path());
        // The proposed name is selected so that typing replaces it instead of adding to it.
        // "Bundle" is typed without an ending, and the file is expected as Bundle.pdf.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Bundle"));
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file(QStringLiteral("Bundle.pdf"))), 30000);
        // The file can be on disk before the page has received the result of the run, so the
        // message is waited for as well.
        QTRY_COMPARE(m_state->savedMessage(), QStringLiteral("Merged PDF saved: Bundle.pdf"));
    }

    // After choosing, "Choose File" opens where the person chose last, and
    // "Save merged PDF" proposes the folder of the list's first file.
    void dialogsOpenWhereThePersonWorks()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere"));
        const QString other = m_dir.filePath(QStringLiteral("elsewhere/other.pdf"));
        writePdf(other, {QSizeF(595, 842)});
        // Handed in the way the open dialog hands over its choice, as a list of URLs. This is what
        // makes "elsewhere" the last chosen folder for the steps below.
        m_state->_filesChosen({QUrl::fromLocalFile(other)});
        QCOMPARE(m_state->files(), QStringList{other});
        click(QStringLiteral("chooseFilesButton"));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.filePath("elsewhere")).canonicalPath());
        dialog->reject();
        // The closed dialog must be gone first, or the next search could return it instead of the
        // newly opened one.
        QTRY_VERIFY(!shownFileDialog());

        // The page is left and shown again: the run still remembers.
        m_page = std::make_unique<QmlHarness>("import Ombrix.PdfMerge\nMergePdfPage {}");
        // The old state went away with the old page, so the pointer is fetched again from the new
        // one.
        m_state = m_page->root->property("pageState").value<MergePdfPageState *>();
        click(QStringLiteral("chooseFilesButton"));
        QTRY_VERIFY((dialog = shownFileDialog()));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.filePath("elsewhere")).canonicalPath());
        dialog->reject();
        QTRY_VERIFY(!shownFileDialog());

        // Save: beside the first file, under the day's name.
        m_state->_addFiles({file(QStringLiteral("second.pdf")), other});
        QTRY_VERIFY(item(QStringLiteral("finishButton"))->isEnabled());
        click(QStringLiteral("finishButton"));
        QTRY_VERIFY((dialog = shownFileDialog()));
        // The list starts with second.pdf from m_dir, while the last chosen folder is still
        // "elsewhere". The two differ on purpose here: the save dialog must follow the first file,
        // not the last choice.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), m_state->_defaultOutputName());
        dialog->reject();
        QTRY_VERIFY(!shownFileDialog());
    }

    // A file chosen by typing its name and pressing Enter: the very next
    // click on the row's "Remove" removes it.
    void enterInChooseFileThenOneClickRemoves()
    {
        if (!ombrix::test::haveXInput())
            QSKIP("needs an X server and xdotool");
        clickOnScreen(item(QStringLiteral("chooseFilesButton")));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()));
        dialog->setDirectory(m_dir.path());
        typeNameAndEnter(dialog, QStringLiteral("second.pdf"));
        QTRY_COMPARE(m_state->files(), QStringList{file(QStringLiteral("second.pdf"))});
        QTRY_VERIFY(find(QStringLiteral("removeButton0")));
        QTest::qWait(100);
        clickOnScreen(item(QStringLiteral("removeButton0")));
        // The click is sent once and not repeated. If a popup left by the dialog swallowed it, the
        // file would stay in the list and this wait would run out.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->files().isEmpty(), 3000);
    }

    // Saving over an existing file, its name typed and Enter pressed: the
    // very next click on "YES" in "Replace file?" replaces it.
    void enterInSaveThenOneClickOnYesReplaces()
    {
        if (!ombrix::test::haveXInput())
            QSKIP("needs an X server and xdotool");
        writePdf(file(QStringLiteral("replaced.pdf")), {QSizeF(100, 100)});
        // The old content is kept so that the end of the test can tell a replaced file from an
        // untouched one; the name alone would exist in both cases.
        const QByteArray before = [&] {
            QFile f(file(QStringLiteral("replaced.pdf")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("photo.jpg"))});
        QTRY_VERIFY(item(QStringLiteral("finishButton"))->isEnabled());
        clickOnScreen(item(QStringLiteral("finishButton")));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()));
        dialog->setDirectory(m_dir.path());
        typeNameAndEnter(dialog, QStringLiteral("replaced.pdf"));
        QObject *ask = m_page->root->findChild<QObject *>(QStringLiteral("overwriteDialog"));
        // "opened" turns true after the opening transition, unlike "visible", which is true from
        // its start. The button then stands at its final place when its screen position is worked
        // out.
        QTRY_VERIFY(ask->property("opened").toBool());
        QCOMPARE(ask->property("title").toString(), QStringLiteral("Replace file?"));
        QQuickItem *yes = buttonWithText(m_page->window->contentItem(), QStringLiteral("Yes"));
        QVERIFY(yes);
        QTest::qWait(100);
        clickOnScreen(yes);
        // A short merge can start and finish between two looks at busy(), so a saved message
        // counts as a sign that the click arrived too. The next line then waits for the run to
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->busy() || !m_state->savedMessage().isEmpty(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->busy(), 30000);
        QCOMPARE(m_state->savedMessage(), QStringLiteral("Merged PDF saved: replaced.pdf"));
        QFile after(file(QStringLiteral("replaced.pdf")));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() != before);
    }

    void dropAddsAndRowsReorder()
    {
        m_state->_filesChosen({QUrl::fromLocalFile(file(QStringLiteral("first.pdf")))});
        QTRY_COMPARE(item(QStringLiteral("countLine"))->property("text").toString(), QStringLiteral("1 file selected"));
        // One row: both arrows off, "Remove" on.
        QTRY_VERIFY(find(QStringLiteral("moveUpButton0")));
        QVERIFY(!item(QStringLiteral("moveUpButton0"))->isEnabled());
        QVERIFY(!item(QStringLiteral("moveDownButton0"))->isEnabled());
        QVERIFY(item(QStringLiteral("removeButton0"))->isEnabled());
        QVERIFY(item(QStringLiteral("finishButton"))->isEnabled());

        // Of the four dropped files two are added: notes.txt is not an accepted type and first.pdf
        // is already in the list. The others go behind it in the order dropped, giving first,
        // second, photo.
        drop({file(QStringLiteral("second.pdf")), file(QStringLiteral("notes.txt")), file(QStringLiteral("photo.jpg")),
              file(QStringLiteral("first.pdf"))});
        QVERIFY(!m_state->dragging());
        QCOMPARE(m_state->files(), (QStringList{file("first.pdf"), file("second.pdf"), file("photo.jpg")}));
        QTRY_COMPARE(item(QStringLiteral("countLine"))->property("text").toString(), QStringLiteral("3 files selected"));

        // Row 2 is the last of three, so it can move up but not down. Its delegate has to exist
        // before item() asks for it.
        QTRY_VERIFY(find(QStringLiteral("moveDownButton2")));
        QVERIFY(!item(QStringLiteral("moveDownButton2"))->isEnabled());
        QVERIFY(item(QStringLiteral("moveUpButton2"))->isEnabled());
        // From first, second, photo: moving row 0 down gives second, first, photo; moving row 2 up
        // gives second, photo, first; removing row 1 leaves second, first. The numbers in the
        // names are current positions and do not stay with a file.
        click(QStringLiteral("moveDownButton0"));
        QCOMPARE(m_state->files(), (QStringList{file("second.pdf"), file("first.pdf"), file("photo.jpg")}));
        click(QStringLiteral("moveUpButton2"));
        QCOMPARE(m_state->files(), (QStringList{file("second.pdf"), file("photo.jpg"), file("first.pdf")}));
        click(QStringLiteral("removeButton1"));
        QCOMPARE(m_state->files(), (QStringList{file("second.pdf"), file("first.pdf")}));

        // Runs only when OMBRIX_SHOT_DIR is set, and saves a picture of the page there. It adds
        // photo.jpg again, so the list has three rows afterwards instead of two.
        if (!qEnvironmentVariableIsEmpty("OMBRIX_SHOT_DIR")) {
            drop({file(QStringLiteral("photo.jpg"))});
            QTest::qWait(300);
            m_page->window->grabWindow().save(qEnvironmentVariable("OMBRIX_SHOT_DIR") + QStringLiteral("/merge_page.png"));
        }

        click(QStringLiteral("removeButton0"));
        QTRY_VERIFY(find(QStringLiteral("removeButton0")));
        // Row 0 is a different file after each removal. The loop copes with both list lengths: one
        // row is left here normally, two when the picture was taken.
        while (!m_state->files().isEmpty())
            click(QStringLiteral("removeButton0"));
        QTRY_VERIFY(!item(QStringLiteral("countLine"))->isVisible());
        QVERIFY(!item(QStringLiteral("finishButton"))->isEnabled());
    }

    void dragHighlightFollowsTheDrag()
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file(QStringLiteral("first.pdf")))});
        QDragEnterEvent enter(dropPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(m_page->window.get(), &enter);
        QVERIFY(m_state->dragging());
        // The state changes with the event itself, while the highlight's opacity is waited for, as
        // it may take a moment to reach its end value.
        QTRY_COMPARE(item(QStringLiteral("dropHighlight"))->opacity(), 1.0);
        QDragLeaveEvent leave;
        QGuiApplication::sendEvent(m_page->window.get(), &leave);
        QVERIFY(!m_state->dragging());
        QTRY_COMPARE(item(QStringLiteral("dropHighlight"))->opacity(), 0.0);
        QVERIFY(m_state->files().isEmpty());
    }

    void finishRunsAndReportsSaved()
    {
        m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("photo.jpg"))});
        QObject *dialog = m_page->root->findChild<QObject *>(QStringLiteral("saveDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save merged PDF"));
        QTRY_VERIFY(item(QStringLiteral("finishButton"))->isEnabled());
        click(QStringLiteral("finishButton"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(dialog->property("currentFile").toUrl().toString().endsWith(m_state->_defaultOutputName()));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!m_state->busy());

        // Created after the cancelled dialog, so it counts the signals of the real run alone: one
        // when busy turns on and one when it turns off, hence the 2 below.
        QSignalSpy busy(m_state, &MergePdfPageState::busyChanged);
        m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("Merged"))));
        // The run is marked busy before _saveChosen() returns. The checks up to the next wait do
        // not process events, so they look at the page in the middle of the run.
        QVERIFY(m_state->busy());
        QVERIFY(!item(QStringLiteral("finishButton"))->isEnabled());
        QVERIFY(!item(QStringLiteral("chooseFilesButton"))->isEnabled());
        QVERIFY(item(QStringLiteral("finishProgress"))->isVisible());
        // Rows stay usable during a run.
        QVERIFY(item(QStringLiteral("removeButton0"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->busy(), 30000);
        QCOMPARE(busy.count(), 2);
        QVERIFY(QFileInfo::exists(file(QStringLiteral("Merged.pdf"))));
        QTRY_VERIFY(item(QStringLiteral("messageBar"))->isVisible());
        QCOMPARE(m_state->savedMessage(), QStringLiteral("Merged PDF saved: Merged.pdf"));
        QVERIFY(!item(QStringLiteral("finishProgress"))->isVisible());
        click(QStringLiteral("dismissButton"));
        QTRY_VERIFY(!item(QStringLiteral("messageBar"))->isVisible());

        // Saving over the existing file asks first, also when ".pdf" was added.
        m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("Merged"))));
        // Merged.pdf exists from the run above, and "Merged" leads to the same file. The question
        // has to come before any work starts, so the page is not busy yet.
        QVERIFY(!m_state->busy());
        QObject *ask = m_page->root->findChild<QObject *>(QStringLiteral("overwriteDialog"));
        QTRY_VERIFY(ask->property("visible").toBool());
        QMetaObject::invokeMethod(ask, "reject");
        QTRY_VERIFY(!ask->property("visible").toBool());
        QVERIFY(!m_state->busy());
        // Refusing also forgets the waiting target, so no later answer can write to it.
        QVERIFY(m_state->pendingOverwrite().isEmpty());
    }

    void failureShowsTheDialog()
    {
        m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("broken.png"))});
        m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("failed.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->busy(), 30000);
        QObject *dialog = m_page->root->findChild<QObject *>(QStringLiteral("failureDialog"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Merge failed"));
        QCOMPARE(m_state->failureText(), QStringLiteral("Image read failed for broken.png."));
        // Rounded like every other dialog: its corner shows what lies behind.
        auto *face = dialog->property("background").value<QQuickItem *>();
        QVERIFY(face);
        QTest::qWait(400); // the opening transition
        const QImage shot = m_page->window->grabWindow();
        const QRect r = imageRect(shot, face->mapRectToScene(QRectF(0, 0, face->width(), face->height())));
        // With rounded corners the pixel 2 in from the corner lies outside the curve and shows
        // what is behind, while the one at the top middle lies on the dialog. For a face at (200,
        // 150), 300 wide, these are (202, 152) and (350, 154).
        const QColor corner = QColor::fromRgb(shot.pixel(r.topLeft() + QPoint(2, 2)));
        const QColor body = QColor::fromRgb(shot.pixel(r.left() + r.width() / 2, r.top() + 4));
        QVERIFY2(contrast(corner, body) >= 1.5, qPrintable(QStringLiteral("corner %1, body %2").arg(corner.name(), body.name())));
        // A failed merge leaves no file behind and keeps the list, so the person can remove the
        // bad file and finish again.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("failed.pdf"))));
        QCOMPARE(m_state->files().size(), 2);
        QVERIFY(item(QStringLiteral("finishButton"))->isEnabled());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(m_state->failureText().isEmpty());
    }

    // "Merge failed" and "Replace file?" closed from the keyboard: the click
    // that follows at once (the hand already on the mouse) reaches the page.
    void keyClosedDialogLeavesTheNextClick_data()
    {
        // QTest pairs this with the test of the same name without _data. The test runs once per
        // row, each time with a new page from init().
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button"); // focused and pressed with Space; none: Escape
        QTest::newRow("Merge failed, OK") << "failureDialog" << "OK";
        QTest::newRow("Merge failed, Escape") << "failureDialog" << "";
        QTest::newRow("Replace file?, No") << "overwriteDialog" << "No";
        QTest::newRow("Replace file?, Escape") << "overwriteDialog" << "";
    }
    void keyClosedDialogLeavesTheNextClick()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        if (!ombrix::test::haveXInput())
            QSKIP("needs an X server and xdotool");
        // Two ways to get a dialog up without touching the page's buttons: a merge that fails on
        // broken.png, or a target that already exists. Both leave two files in the list, which the
        // last check relies on.
        if (dialog == QLatin1String("failureDialog")) {
            m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("broken.png"))});
            m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("failed.pdf"))));
        } else {
            writePdf(file(QStringLiteral("taken.pdf")), {QSizeF(100, 100)});
            m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("photo.jpg"))});
            m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("taken.pdf"))));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->busy(), 30000);
        QObject *shown = m_page->root->findChild<QObject *>(dialog);
        QTRY_VERIFY(shown->property("opened").toBool());
        QTRY_VERIFY(find(QStringLiteral("removeButton0")));
        // The pointer is put over the row's button while the dialog is still open, so the click
        // after the key needs no movement that could itself wake the page.
        QVERIFY(ombrix::test::pointerTo(ombrix::test::screenCentre(item(QStringLiteral("removeButton0")))));
        m_page->window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_page->window.get()));
        if (!button.isEmpty()) {
            QQuickItem *b = buttonWithText(m_page->window->contentItem(), button);
            QVERIFY(b);
            // Space presses whichever button has the focus, so the wanted one is focused first.
            b->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(b->hasActiveFocus());
        }
        QTest::qWait(300); // the pointer's hover settled, nothing else pending
        QVERIFY(ombrix::test::keyThenClick(button.isEmpty() ? QStringLiteral("Escape") : QStringLiteral("space")));
        QTRY_VERIFY(!shown->property("visible").toBool());
        // Two files were listed, and one click that arrives leaves one. If the closing dialog took
        // the click, the count would stay at 2 until the wait runs out.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->files().size(), 1, 2000);
    }

    void leavingThePageDuringARunStillWritesTheFile()
    {
        m_state->_addFiles({file(QStringLiteral("first.pdf")), file(QStringLiteral("second.pdf"))});
        m_state->_saveChosen(QUrl::fromLocalFile(file(QStringLiteral("left.pdf"))));
        QVERIFY(m_state->busy());
        // Destroys the page and its state while the merge is running. From here on the file on
        // disk is the only sign of progress, so the test watches that.
        m_page.reset();
        m_state = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file(QStringLiteral("left.pdf"))), 30000);
        QTest::qWait(100); // the finished run's result must find no page and do nothing
    }
};

int main(int argc, char **argv)
{
    useMaterialStyle();
    // A plain X11 session: no desktop dialogs, so the widgets fallback is what shows.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // A home of its own with a documents folder, where the dialogs should start.
    QTemporaryDir home;
    // The environment is set before the QApplication is created, because Qt picks its platform
    // theme during construction. `home` is declared before `app` and `test`, so the folder is
    // deleted after both are gone.
    qputenv("HOME", QFile::encodeName(home.path()));
    // On Linux the documents folder can be redirected by a settings file in the configuration
    // folder. Pointing that into the new home keeps the user's own setting out, so the default
    // Documents below applies.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QApplication app(argc, argv);
    TestMergePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_merge_page.moc"
