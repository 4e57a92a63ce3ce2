#include "frmmenu.h"

#include "appstate.h"
#include "hooks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace {
frmMenu* g_menu = nullptr;
void (*g_closeHandler)() = nullptr;
} // namespace

frmMenu::frmMenu(QWidget* parent) : QWidget(parent), lstBitmap(new QListWidget(this))
{
    // No minimise or maximise button: the window goes to the background only
    // through registering a list.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Lumavex!"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstBitmap);
    resize(6480 / 15, 5400 / 15);
}

void frmMenu::closeEvent(QCloseEvent* event)
{
    // The handler decides whether the program ends; the window never just closes.
    event->ignore();
    if (g_closeHandler)
        g_closeHandler();
}

frmMenu* CreateMainWindow(bool minimized)
{
    if (!g_menu) {
        g_menu = new frmMenu;
        g_menu->setWindowState(minimized ? Qt::WindowMinimized : Qt::WindowNoState);
    }
    return g_menu;
}

frmMenu* MainWindow()
{
    return g_menu;
}

void SetCloseRequestHandler(void (*handler)())
{
    g_closeHandler = handler;
}

void ShowMediaList()
{
    if (!g_menu)
        return;
    const AppState& a = App();
    QListWidget* list = g_menu->lstBitmap;
    list->clear();
    const bool sound = a.ListMode != 0;
    const SlotArray& entries = sound ? a.WavFiles : a.BmpFiles;
    const qint16 count = sound ? a.WavCount : a.BmpCount;
    for (int i = 0; i < count; ++i)
        list->addItem(FileNameOf(entries.at(i)));
}

bool SelectListEntry(const QString& name)
{
    if (!g_menu)
        return false;
    QListWidget* list = g_menu->lstBitmap;
    if (name.isEmpty()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        UpdateListButtons(0);
        return false;
    }
    bool found = false;
    // Every match is selected in turn, so the last one stays selected.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name) {
            list->setCurrentRow(i);
            found = true;
        }
    return found;
}

void UpdateListButtons(int which)
{
    // The buttons this touches come with the full main window.
    if (g_menu && (which == 0 || which == 2 || which == 3))
        g_menu->lstBitmap->clearSelection();
}

void InstallMainWindowHooks()
{
    EngineHooks& h = Hooks();
    h.selectListEntry = [](const QString& name) { SelectListEntry(name); };
    h.updateListButtons = UpdateListButtons;
    h.listClear = [] {
        if (g_menu)
            g_menu->lstBitmap->clear();
    };
    h.listRemoveRow = [](int row) {
        if (g_menu && row >= 0 && row < g_menu->lstBitmap->count())
            delete g_menu->lstBitmap->takeItem(row);
    };
    h.setMainWindowEnabled = [](bool on) {
        if (g_menu)
            g_menu->setEnabled(on);
    };
    h.mainWindowMinimized = [] { return g_menu && g_menu->isMinimized(); };
    h.setMainWindowCaption = [](const QString& caption) {
        if (g_menu)
            g_menu->setWindowTitle(caption);
    };
    h.processEvents = [] {
        // One-shot launches may have no application object at all.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
}
