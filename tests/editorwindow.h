#pragma once
// The real main window for in-process tests: created once, put back to a
// fresh start before each case, with the browser in a folder of the test's own.

#include "appstate.h"
#include "browser.h"
#include "fixture.h"
#include "frmmenu.h"
#include "listedit.h"
#include "listmode.h"
#include "scheduler.h"
#include "settings.h"
#include "store.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QTest>

inline void SetTestList(qint16 list, const QStringList& entries, qint16 index = 0)
{
    AppState& a = App();
    SlotArray& target = list == 0 ? a.BmpFiles : a.WavFiles;
    target.clear();
    for (int i = 0; i < entries.size(); ++i)
        target.set(i, entries[i]);
    (list == 0 ? a.BmpCount : a.WavCount) = qint16(entries.size());
    (list == 0 ? a.BmpIndex : a.WavIndex) = entries.isEmpty() ? qint16(-1) : index;
}

inline QStringList ListBoxItems()
{
    QStringList items;
    QListWidget* l = MainWindow()->lstBitmap;
    for (int i = 0; i < l->count(); ++i)
        items << l->item(i)->text();
    return items;
}

inline QStringList Entries(qint16 list)
{
    const AppState& a = App();
    QStringList out;
    const qint16 n = list == 0 ? a.BmpCount : a.WavCount;
    for (int i = 0; i < n; ++i)
        out << (list == 0 ? a.BmpFiles : a.WavFiles).at(i);
    return out;
}

// A real double-click: the first click selects, the second one is the double-click.
inline void DoubleClickRow(QListWidget* list, int row)
{
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

inline int ShutDownCalls = 0;

struct EditorWindow {
    StoreFixture store;
    QTemporaryDir folder;
    frmMenu* w;

    EditorWindow()
    {
        ResetScheduler();
        // A store of this program's own: nothing is taken over from the old name.
        WriteSetting(SectionEnv, "Lumavex", TakeoverMarker);
        w = CreateMainWindow(false);
        InstallMainWindowHooks();
        SetShutDownHandler([] { ++ShutDownCalls; });
        ShutDownCalls = 0;
        App().TmpDir = folder.path();
        ResetBrowser();
        SetBrowserPath(folder.path());
        ShowListTitle();
        ApplyListMode();
        UpdateListButtons(0);
        w->showNormal();
        w->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(w);
    }

    QString file(const QString& name, bool bitmap = true) const
    {
        const QString path = folder.filePath(name);
        if (bitmap)
            makeBitmap(path, Qt::red, {4, 4});
        else
            writeFile(path, "x");
        return path;
    }

    // The browser shows the folder again after files were made in it.
    void refresh() const { SetBrowserPath(folder.path()); }
};

// Off screen there is no window manager to raise windows or take size hints;
// Qt says so at every show.
inline QtMessageHandler PreviousMessageHandler = nullptr;
inline void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context,
                             const QString& text)
{
    if (!text.contains(QLatin1String("does not support raise()")) &&
        !text.contains(QLatin1String("does not support propagateSizeHints()")))
        PreviousMessageHandler(type, context, text);
}

// From initTestCase: the test library puts its own handler in place at the start.
inline void QuietOffscreen()
{
    PreviousMessageHandler = qInstallMessageHandler(DropRaiseWarning);
}

#define LX_OFFSCREEN_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                              \
    {                                                                                            \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                 \
        QApplication app(argc, argv);                                                            \
        TestClass t;                                                                             \
        return QTest::qExec(&t, argc, argv);                                                     \
    }
