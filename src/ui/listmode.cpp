/*
 * Switches the one list box between wallpapers and sounds, and stores the list being edited.
 * ListMode is the shared switch: it is set first, then ShowListTitle and ApplyListMode derive
 * captions, commands and contents from it. Sound mode ends either by storing the list or by
 * dropping its changes, while storing in wallpaper mode also starts the change timer and puts the
 * window away.
 */
#include "listmode.h"

#include "appstate.h"
#include "browser.h"
#include "editortexts.h"
#include "frmmenu.h"
#include "scheduler.h"
#include "settings.h"
#include "toolkit.h"
#include "windowhints.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

bool LivesInTray()
{
    return App().IconMode != 0 && QSystemTrayIcon::isSystemTrayAvailable();
}

void ShowListTitle()
{
    frmMenu* w = MainWindow();
    const QString title = App().ListMode != 0 ? edtext::TitleSound : edtext::TitleWallpaper;
    w->lblTitle->setText(title);
    w->lblTitle->adjustSize();
    // The list box is labelled by the title for assistive technology.
    w->lstBitmap->setAccessibleName(title);
}

void ApplyListMode()
{
    frmMenu* w = MainWindow();
    const AppState& a = App();
    const bool sound = a.ListMode == 1;
    w->cmdWav->setText(sound ? edtext::Cancel : edtext::Sound);
    for (QPushButton* b : {w->cmdOption, w->cmdChange, w->cmdEnd, w->cmdNoWal})
        b->setVisible(!sound);
    w->mnuEnd->setEnabled(!sound);
    w->mnuCansel->setEnabled(sound);
    w->mnuWall->setEnabled(sound);
    w->mnuSound->setEnabled(!sound);
    w->mnu2->menuAction()->setEnabled(!sound);
    FillPatternBox();
    ShowMediaList();
    // Must follow ShowMediaList, because refilling the box discards its selection.
    SelectListEntry(FileNameOf(sound ? a.CurrentSound : a.CurrentWallpaper));
}

void SwitchListMode()
{
    AppState& a = App();
    if (a.ListMode != 0) {
        // Answering no leaves the mode, the list and its dirty flag as they were.
        if (a.WavListDirty && !AskYesNo(edtext::AskCancelChanges))
            return;
        a.WavListDirty = false;
        a.ListMode = 0;
        LoadSoundList(true);
        // The index saved on entering sound mode returns only if it still fits: a saved 5 stays
        // with 8 sounds but becomes -1 with 3.
        a.WavIndex = a.SavedWavIndex < a.WavCount ? a.SavedWavIndex : qint16(-1);
    } else {
        a.ListMode = 1;
        a.WavListDirty = false;
        a.SavedWavIndex = a.WavIndex;
    }
    ShowListTitle();
    ApplyListMode();
    FillFileList();
}

void RegisterCurrentList()
{
    AppState& a = App();
    frmMenu* w = MainWindow();
    if (a.ListMode != 0) {
        // The mode changes before saving, so SaveMediaList is told the list explicitly. Wallpaper
        // mode returns even if saving fails.
        a.ListMode = 0;
        if (a.WavListDirty) {
            if (SaveMediaList(1)) {
                ShowOk(edtext::WavRegistered, MsgIcon::Information);
                a.WavListDirty = false;
            } else {
                ShowOk(edtext::WavRegisterFailed, MsgIcon::Exclamation);
            }
        }
        ShowListTitle();
        ApplyListMode();
        return;
    }
    if (a.BmpListDirty) {
        // On failure the window stays open and the list dirty, so the command can be repeated.
        if (!SaveMediaList(0)) {
            ShowOk(edtext::BmpRegisterFailed, MsgIcon::Exclamation);
            return;
        }
        ShowOk(edtext::BmpRegistered, MsgIcon::Information);
        a.BmpListDirty = false;
    }
    // One entry in either list is enough to start the schedule.
    if (a.BmpCount > 0 || a.WavCount > 0) {
        ScheduleNextTick(timChange);
        // With the notification-area icon only the icon stays; where there
        // is neither an icon nor a minimised window, the window goes all the
        // same, so that the schedule runs.
        if (LivesInTray() || !WindowsCanMinimize())
            w->hide();
        else
            w->showMinimized();
    } else {
        ShowOk(edtext::SelectFiles, MsgIcon::Exclamation);
    }
}

// Expects sound mode, since SwitchListMode would otherwise enter it.
void ReturnToWallpaperMode()
{
    AppState& a = App();
    frmMenu* w = MainWindow();
    if (a.WavListDirty && AskYesNo(edtext::AskRegister)) {
        FocusFirst(w->cmdOK);
        RegisterCurrentList();
        return;
    }
    // Cleared beforehand so that SwitchListMode doesn't ask a second question about the same
    // changes.
    a.WavListDirty = false;
    FocusFirst(w->cmdWav);
    SwitchListMode();
}
