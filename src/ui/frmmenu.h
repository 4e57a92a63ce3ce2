#pragma once
// The main window: the media list on the left, the file browser in the
// middle, the commands on the right. The controls keep their design names.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

class PersistentForm;

class frmMenu : public QWidget {
    Q_OBJECT
public:
    explicit frmMenu(QWidget* parent = nullptr);

    // The client area below the menu bar, 6360 x 4095 twips; its drawing is persistent.
    PersistentForm* surface;
    QMenuBar* menuBar;

    QLabel* imgTitleIcon;
    QLabel* lblTitle;
    QListWidget* lstBitmap;
    QPushButton* cmdDel;
    QPushButton* cmdUpDown[2];
    QWidget* picDir;
    QLabel* lblDir;
    QScrollBar* hscDir;
    QListWidget* lstDirSel;
    QListWidget* lstFileSel;
    QComboBox* cmbPattern;
    QPushButton* cmdShow;
    QPushButton* cmdSel;
    QPushButton* cmdOK;
    QPushButton* cmdWav;
    QPushButton* cmdOption;
    QPushButton* cmdChange;
    QPushButton* cmdNoWal;
    QPushButton* cmdEnd;
    QPushButton* cmdFile;

    QMenu* mnu1;
    QAction* mnuReg;
    QAction* mnuCansel;
    QAction* mnuSep3;
    QAction* mnuAll;
    QAction* mnuDel;
    QAction* mnuRef;
    QAction* mnuSep1;
    QAction* mnuFile;
    QAction* mnuSep2;
    QAction* mnuEnd;
    QMenu* mnuMode;
    QAction* mnuWall;
    QAction* mnuSound;
    QMenu* mnu2;
    QAction* mnuOpt;
    QMenu* mnu3;
    QAction* mnuAbout;

    // The inner part of picDir that lblDir moves in (the strip's border stays put).
    QWidget* picDirView;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void connectEvents();
    bool shownOnce_ = false;
};

// Created once at start, hidden; lives until the process ends.
frmMenu* CreateMainWindow(bool minimized);
frmMenu* MainWindow();
// Shows the main window in the state chosen at its creation.
void PresentMainWindow();
// Shows the main window minimised, whatever happened to it while hidden.
void ShowMinimizedMainWindow();
// In tray mode a minimise hides the window behind the icon; what the
// platform then reports of the withdrawn window is no resize, until the
// program itself shows the window again.
void SendMainWindowToTray();
void MainWindowLeavesTray();

void ShowMediaList();
bool SelectListEntry(const QString& name);
void UpdateListButtons(int which);
// Connects the engine's seams to this window.
void InstallMainWindowHooks();

// Moves the keyboard focus to a control first, running its focus handling
// even when the window is not the active one.
void FocusFirst(QWidget* control);

// What ending the program leads to (the application sets ShutDown); the exit
// commands and an accepted close request run it.
void SetShutDownHandler(void (*handler)());
void RunShutDown();
// A close request of the main window, whatever its source: refused with a
// message while the sound list has unstored edits, else the shutdown.
void MainWindowCloseRequest();
