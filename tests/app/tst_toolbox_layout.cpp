#include "app/start_at_login.h"
#include "app/toolbox_layout_state.h"
#include "platform/fake/fake_desktop_setup_service.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

class TstToolboxLayout : public QObject {
    Q_OBJECT

    QQmlApplicationEngine *engine = nullptr;
    // Belongs to the engine as its root object and is set in initTestCase(). The helpers below use
    // it without a check, so they work only after that function has succeeded.
    QQuickWindow *window = nullptr;
    QTemporaryDir configHome; // where "Start at login" writes its entry

    // Popups live in the window's overlay: search the visual tree.
    static QQuickItem *findVisual(QQuickItem *from, const QString &name)
    {
        // Depth first, with the item itself tested before its children, so the first match in
        // child order wins. Null means that nothing below the start item has the name.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *hit = findVisual(child, name))
                return hit;
        return nullptr;
    }

    // Searches by QObject parentage, unlike findVisual(), which follows the visual tree. Helpers
    // such as layoutState() use the result at once, so the warning is what tells you which name
    // was missing.
    QQuickItem *item(const char *name) const
    {
        auto *found = window->findChild<QQuickItem *>(QLatin1String(name));
        if (!found)
            qWarning("no item %s", name);
        return found;
    }
    // Reached through a property of the layout item. The tests then read and call the state by
    // name through the meta-object system.
    QObject *layoutState() const { return item("toolboxLayout")->property("toolboxState").value<QObject *>(); }
    // The numbers used by the rows below: 0 Mortgage, 1 YTD, 2 Forms, 3 home, 4 Merge PDF.
    int selectedIndex() const { return layoutState()->property("selectedIndex").toInt(); }
    // Ask again after every navigation: the loader's item is replaced, and a pointer kept from
    // before ends up dangling.
    QQuickItem *page() const { return item("pageLoader")->property("item").value<QQuickItem *>(); }
    // A popup is a QObject but not a QQuickItem, so item() could not find it.
    QObject *dialog() const { return window->findChild<QObject *>("calculatorDialog"); }

    // mapToScene() includes the canvas scale, so the point is in window coordinates whatever the
    // window size. A failed QVERIFY leaves this helper only; the calling test goes on to its next
    // line.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void goTo(const char *railItem)
    {
        click(railItem);
        // Lets the event loop run, so the page loader can react before the caller looks at page().
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        // Has to come before the QML loads, so that anything reading the variable from then on
        // sees the temporary folder and not the user's own settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        engine = new QQmlApplicationEngine(this);
        engine->addImportPath("qrc:/");
        engine->load(QUrl("qrc:/Ombrix/App/Main.qml"));
        // load() returns nothing, so an empty root list is the sign that the QML failed to load.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        window->resize(900, 580);
        window->show();
        // Mouse and key events sent before the window is exposed may not reach its items.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void startsOnHomeWithNoRailItemLit()
    {
        QCOMPARE(selectedIndex(), 3);
        QCOMPARE(page()->objectName(), QString("homePage"));
        // Home has index 3 but no rail item of its own, so each of the four page items must be
        // unlit.
        for (const char *name : {"railForms", "railYtd", "railMortgage", "railMergePdf"})
            QVERIFY2(!item(name)->property("selected").toBool(), name);
    }

    // Every page and the rail fit inside the window, whatever its shape.
    void canvasPlace_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("start size (a hair taller than 14 : 9)") << 900.0 << 580.0 << QRectF(0, 0, 900, 900.0 * 900 / 1400);
        QTest::newRow("exact ratio") << 1400.0 << 900.0 << QRectF(0, 0, 1400, 900);
        QTest::newRow("minimum window") << 700.0 << 450.0 << QRectF(0, 0, 700, 450);
        QTest::newRow("taller: centred vertically") << 1400.0 << 1200.0 << QRectF(0, 150, 1400, 900);
        QTest::newRow("wider: centred horizontally") << 2800.0 << 900.0 << QRectF(700, 0, 1400, 900);
        QTest::newRow("maximised on 1920 x 1080") << 1920.0 << 1061.0
                                                  << QRectF(134, 0, 1400 * 1061.0 / 900, 1061);
        QTest::newRow("full screen") << 1920.0 << 1080.0 << QRectF(120, 0, 1680, 1080);
        QTest::newRow("odd tile, taller") << 1234.0 << 987.0
                                          << QRectF(0, 96, 1234, 900 * 1234.0 / 1400);
        QTest::newRow("no size yet") << 0.0 << 0.0 << QRectF(0, 0, 1400, 900);
    }
    void canvasPlace()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(QRectF, expected);
        const QRectF got = ombrix::app::canvasRect(w, h);
        QCOMPARE(got.topLeft(), expected.topLeft());
        QVERIFY2(qFuzzyCompare(got.width(), expected.width()) && qFuzzyCompare(got.height(), expected.height()),
                 qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
    }

    void canvasFollowsWindowAndPage()
    {
        window->resize(1800, 900);
        QTRY_COMPARE(item("designCanvas")->scale(), 1.0); // fits the height
        QCOMPARE(item("designCanvas")->x(), 200.0);
        goTo("railForms");
        QCOMPARE(item("designCanvas")->scale(), 1.0); // the same on every page
        QCOMPARE(item("railStrip")->x(), 200.0);
        window->resize(900, 580);
        QTRY_COMPARE(item("designCanvas")->scale(), 900.0 / 1400);
        QCOMPARE(item("designCanvas")->x(), 0.0);
    }

    void railSwitchesPages_data()
    {
        QTest::addColumn<QString>("railItem");
        QTest::addColumn<int>("index");
        QTest::newRow("Forms") << "railForms" << 2;
        QTest::newRow("YTD") << "railYtd" << 1;
        QTest::newRow("Mortgage") << "railMortgage" << 0;
        QTest::newRow("Merge PDF") << "railMergePdf" << 4;
    }
    void railSwitchesPages()
    {
        QFETCH(QString, railItem);
        QFETCH(int, index);
        goTo(qPrintable(railItem));
        QCOMPARE(selectedIndex(), index);
        QVERIFY(item(qPrintable(railItem))->property("selected").toBool());
        QVERIFY(page());
        // Checks only that home has been replaced; the index above is what tells the pages apart.
        QVERIFY(page()->objectName() != "homePage");
    }

    void homeButtonsNavigate_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("railItem");
        QTest::newRow("Forms") << "homeForms" << 2 << "railForms";
        QTest::newRow("YTD Calculator") << "homeYtd" << 1 << "railYtd";
        QTest::newRow("Mortgage Repayer") << "homeMortgage" << 0 << "railMortgage";
    }
    void homeButtonsNavigate()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        QFETCH(QString, railItem);
        // The home page has no rail item: go back through the state for the test.
        QMetaObject::invokeMethod(layoutState(), "onNavigate", Q_ARG(int, 3));
        // The button belongs to the home page, so it can be looked up and clicked only after that
        // page has been loaded.
        QTRY_COMPARE(page()->objectName(), QString("homePage"));
        click(qPrintable(button));
        QTRY_COMPARE(selectedIndex(), index);
        QVERIFY(item(qPrintable(railItem))->property("selected").toBool());
    }

    // onHome picks the page to start from: entries on the home page need index 3, while the rail
    // entries are tried from Forms.
    void calculatorOpensFromEveryEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("onHome");
        QTest::newRow("rail logo") << "railLogo" << false;
        QTest::newRow("rail calculator item") << "railQuickCalculator" << false;
        QTest::newRow("home button") << "homeQuickCalculator" << true;
        QTest::newRow("full logo") << "fullLogo" << true;
        QTest::newRow("company logo") << "companyLogo" << true;
    }
    void calculatorOpensFromEveryEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, onHome);
        QMetaObject::invokeMethod(layoutState(), "onNavigate", Q_ARG(int, onHome ? 3 : 2));
        QTest::qWait(50);
        // Also makes sure that the row before left the dialog closed, or the check for opening
        // would prove nothing.
        QVERIFY(!dialog()->property("visible").toBool());
        click(qPrintable(entry));
        // "opened" turns true only when the opening transition is over, while "visible" stays true
        // until the closing one is. Each wait therefore covers its whole animation.
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QCOMPARE(dialog()->property("width").toDouble(), 900.0);
        QCOMPARE(dialog()->property("height").toDouble(), 550.0);
        // A click outside the dialog closes it.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!dialog()->property("visible").toBool());
    }

    // The dialog keeps its 900 x 550 where that fits; in a smaller window the
    // whole dialog shrinks, inside the window with a margin, and every key with it.
    void calculatorDialogFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("ownSize");
        QTest::newRow("large window") << QSize(1400, 900) << true;
        QTest::newRow("start size") << QSize(900, 580) << false;
        QTest::newRow("smallest window") << QSize(700, 450) << false;
    }
    void calculatorDialogFitsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, ownSize);
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        click("railQuickCalculator");
        QTRY_VERIFY(dialog()->property("opened").toBool());
        auto *popupItem = qobject_cast<QQuickItem *>(dialog()->property("contentItem").value<QQuickItem *>()->parentItem());
        QVERIFY(popupItem);
        const QRectF shown = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        const auto where = [&] {
            return qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()));
        };
        if (ownSize)
            QVERIFY2(qFuzzyCompare(shown.width(), 900.0) && qFuzzyCompare(shown.height(), 550.0), where());
        QVERIFY2(QRectF(15, 15, size.width() - 30, size.height() - 30).contains(shown), where());
        QVERIFY2(qAbs(shown.center().x() - size.width() / 2.0) <= 1 && qAbs(shown.center().y() - size.height() / 2.0) <= 1,
                 where());
        QVERIFY2(qAbs(shown.width() / shown.height() - 900.0 / 550) < 0.01, where()); // uniformly
        for (const char *key : {"key_÷", "key_×", "key_-", "key_+", "key_⌫", "key_=", "clearButton"}) {
            QQuickItem *k = findVisual(popupItem, QString::fromUtf8(key));
            QVERIFY2(k, key);
            const QRectF r = k->mapRectToScene(QRectF(0, 0, k->width(), k->height()));
            QVERIFY2(shown.contains(r), key);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        window->resize(900, 580);
        QTRY_COMPARE(window->size(), QSize(900, 580));
    }

    void leavingAPageDiscardsWhatWasTyped()
    {
        // Looks through the current page on each call, because the page searched the first time is
        // gone by the second. The class is matched by name, which also finds controls derived from
        // it, and hidden, disabled or read-only boxes are passed over as typing would not change
        // them.
        auto firstEditable = [this]() -> QQuickItem * {
            const auto inputs = page()->findChildren<QQuickItem *>();
            for (QQuickItem *i : inputs)
                if (i->inherits("QQuickTextInput") && i->isVisible() && i->isEnabled()
                    && !i->property("readOnly").toBool())
                    return i;
            return nullptr;
        };
        goTo("railMortgage");
        QTest::qWait(100);
        QQuickItem *field = firstEditable();
        if (!field)
            QSKIP("the Mortgage page has no text box in this build");
        // The box may start with a value, so the test compares with this text and does not expect
        // an empty one.
        const QString initial = field->property("text").toString();
        const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        // The QByteArray leaves out the terminating zero, which a loop over the bare literal would
        // send as a fifth key.
        for (char c : QByteArray("4242"))
            QTest::keyClick(window, c);
        const QString typed = field->property("text").toString();
        // Asks only for a changed text with a 4 in it, so the test does not depend on where the
        // cursor lands or how the box formats digits.
        QVERIFY2(typed != initial && typed.contains('4'), qPrintable(typed));

        // QPointer becomes null when its object is destroyed. Waiting for that proves the page was
        // really deleted and not merely hidden, which is why the typed text cannot come back.
        QPointer<QQuickItem> before = page();
        goTo("railForms");
        QTRY_VERIFY(before.isNull());
        goTo("railMortgage");
        QTest::qWait(100);
        QCOMPARE(firstEditable()->property("text").toString(), initial);
    }

    // What a screen reader is told: the rectangle drawn on the scaled canvas,
    // hidden controls keeping their place, pale controls disabled.
    void accessibleItemsReportTruePlaces_data()
    {
        QTest::addColumn<QByteArray>("railItem");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("rail item") << QByteArray("railMortgage") << QByteArray("railForms") << false << true;
        QTest::newRow("Calculate") << QByteArray("railMortgage") << QByteArray("calculateButton") << false << true;
        QTest::newRow("hidden balloon box") << QByteArray("railMortgage") << QByteArray("balloonPercentBox") << false
                                            << false;
        QTest::newRow("Finish, empty list") << QByteArray("railMergePdf") << QByteArray("finishButton") << true << true;
        QTest::newRow("Dismiss, bar hidden") << QByteArray("railMergePdf") << QByteArray("dismissButton") << false
                                             << false;
    }
    void accessibleItemsReportTruePlaces()
    {
        QFETCH(QByteArray, railItem);
        QFETCH(QByteArray, control);
        QFETCH(bool, disabled);
        QFETCH(bool, shown);
        goTo(railItem.constData());
        QQuickItem *target = nullptr;
        // The assignment sits inside the macro so that the lookup is repeated on each poll, giving
        // the page time to load.
        QTRY_VERIFY((target = item(control.constData())) != nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
        QVERIFY(iface);
        // The rectangle as drawn, scale included: at 900 / 1400 a control 140 units wide covers 90
        // pixels.
        const QRectF scene = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        const QPointF topLeft = window->mapToGlobal(scene.topLeft());
        // Position and size are rounded separately, not corner by corner. With x = 10.4 and width
        // 5.3 this gives 10 and 5, while rounding both edges (10 and 16) would give a width of 6.
        QCOMPARE(iface->rect(), QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                                      QSize(qRound(scene.width()), qRound(scene.height()))));
        // Holds for the hidden rows too: an invisible control must still report a real place.
        QVERIFY(!iface->rect().isEmpty());
        QCOMPARE(bool(iface->state().disabled), disabled);
        QCOMPARE(bool(iface->state().invisible), !shown);
    }

    // The settings menu's "Start at login": off at first, writes the autostart
    // entry for this executable when switched on, keeps it for the next start,
    // removes it when switched off; a screen reader hears its name and state.
    void startAtLoginSwitch()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps it in the Run key: wine_run_key and the Wine black-box test read it back");
#endif
        const QString entry = configHome.path() + "/autostart/ombrix-toolbox.desktop";
        QVERIFY(!QFile::exists(entry));
        click("hotkeySettingsButton");
        QObject *menu = window->findChild<QObject *>("hotkeyMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *toggle = findVisual(window->contentItem(), "startAtLoginSwitch");
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->property("text").toString(), QString("Start at login"));
        QVERIFY(!toggle->property("checked").toBool());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QString("Start at login"));
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);

        auto press = [&] {
            const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        press();
        QTRY_VERIFY(QFile::exists(entry));
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(iface->state().checked);
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), *ombrix::app::autostartEntryText(QCoreApplication::applicationFilePath()));
        f.close();
        // The next start finds it on.
        QVERIFY(ombrix::app::StartAtLogin().switchedOn());

        press();
        QTRY_VERIFY(!QFile::exists(entry));
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!ombrix::app::StartAtLogin().switchedOn());

        // A folder that cannot be made: the switch goes back to off.
        QVERIFY(QDir(configHome.path() + "/autostart").removeRecursively());
        QFile blocker(configHome.path() + "/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        press();
        QTRY_VERIFY(!toggle->property("checked").toBool());
        QVERIFY(!QFile::exists(entry));
        QFile::remove(blocker.fileName());

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // Where no shortcuts portal takes the hotkey, the menu offers the
    // desktop's own keybinding and tells whether it is set; a refusal of
    // screenshots shows once as a notice and stays as a row in the menu.
    void desktopKeybindingAndRefusal()
    {
        ombrix::platform::FakeDesktopSetupService desktop;
        desktop.permission = ombrix::platform::ScreenshotPermission::Refused;
        auto *state = qobject_cast<ombrix::app::ToolboxLayoutState *>(layoutState());
        QVERIFY(state);
        ombrix::screenshot::DesktopSetup *setup = state->desktopSetup();
        setup->setService(&desktop);
        setup->setCommand({"/opt/ombrix-toolbox", "--capture"});
        const QString hotkey = setup->hotkeyType();
        QVERIFY(!hotkey.isEmpty());

        click("hotkeySettingsButton");
        QObject *menu = window->findChild<QObject *>("hotkeyMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *text = findVisual(window->contentItem(), "desktopKeybindingText");
        QQuickItem *button = findVisual(window->contentItem(), "desktopKeybindingButton");
        QQuickItem *refused = findVisual(window->contentItem(), "screenshotRefusedText");
        QQuickItem *askAgain = findVisual(window->contentItem(), "screenshotAskAgainButton");
        QVERIFY(text && button && refused && askAgain);
        QTRY_VERIFY(button->isVisible() && refused->isVisible() && askAgain->isVisible());
        QCOMPARE(text->property("text").toString(),
                 "This desktop takes no hotkey from programs: let it run the capture on " + hotkey + ".");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QString("Set Up in Desktop"));
        if (!qEnvironmentVariableIsEmpty("OMBRIX_TEST_SHOTS"))
            window->grabWindow().save(qEnvironmentVariable("OMBRIX_TEST_SHOTS") + "/desktop-setup-menu.png");

        auto press = [&](QQuickItem *target) {
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        press(button);
        QTRY_COMPARE(button->property("text").toString(), QString("Remove from Desktop"));
        QCOMPARE(desktop.calls, QStringList{"bind " + hotkey + " /opt/ombrix-toolbox --capture"});
        QCOMPARE(text->property("text").toString(), "The desktop runs the capture on " + hotkey + ".");
        QCOMPARE(iface->text(QAccessible::Name), QString("Remove from Desktop"));
        press(askAgain);
        QTRY_VERIFY(!refused->isVisible());
        QCOMPARE(desktop.calls.last(), QString("forget"));
        press(button);
        QTRY_COMPARE(button->property("text").toString(), QString("Set Up in Desktop"));
        QCOMPARE(desktop.calls.last(), QString("unbind"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());

        // A capture refused by the desktop: the notice, once.
        desktop.permission = ombrix::platform::ScreenshotPermission::Refused;
        setup->captureFailed();
        QObject *notice = window->findChild<QObject *>("captureRefusalNotice");
        QVERIFY(notice);
        QTRY_VERIFY(notice->property("opened").toBool());
        if (!qEnvironmentVariableIsEmpty("OMBRIX_TEST_SHOTS"))
            window->grabWindow().save(qEnvironmentVariable("OMBRIX_TEST_SHOTS") + "/capture-refused.png");
        QQuickItem *close = findVisual(window->contentItem(), "refusalCloseButton");
        QVERIFY(close);
        press(close);
        QTRY_VERIFY(!notice->property("visible").toBool());
        QVERIFY(!setup->refusalNoticeOpen());
        setup->captureFailed();
        QTest::qWait(100);
        QVERIFY(!notice->property("visible").toBool());
        // Asked again and denied again: shown again; its Ask Again forgets the answer.
        setup->askAgain();
        desktop.permission = ombrix::platform::ScreenshotPermission::Refused;
        setup->captureFailed();
        QTRY_VERIFY(notice->property("opened").toBool());
        QQuickItem *again = findVisual(window->contentItem(), "refusalAskAgainButton");
        QVERIFY(again);
        press(again);
        QTRY_VERIFY(!notice->property("visible").toBool());
        QCOMPARE(desktop.permission, ombrix::platform::ScreenshotPermission::NotAsked);
        setup->setService(nullptr);
    }

    // Qt has separate codes for the main Return key and the keypad's Enter, so each needs its own
    // row beside Space.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("railItem");
        QTest::addColumn<int>("index");
        QTest::newRow("Return") << int(Qt::Key_Return) << QByteArray("railForms") << 2;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << QByteArray("railYtd") << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << QByteArray("railMortgage") << 0;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, railItem);
        QFETCH(int, index);
        // Merge PDF is not the target of any row, so the index has to change for a row to pass.
        goTo("railMergePdf");
        // Focuses the button without clicking it, since a click would already navigate. The key
        // event then goes to whichever item has the focus.
        item(railItem.constData())->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key(key));
        QTRY_COMPARE(selectedIndex(), index);
    }
};

int main(int argc, char **argv)
{
    // The style has to be chosen before any QML that uses the controls is loaded.
    QQuickStyle::setStyle("Material");
    QGuiApplication app(argc, argv);
    // Declared after the application, so the test object and the engine it owns are destroyed
    // while the application still exists.
    TstToolboxLayout t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_toolbox_layout.moc"
