#include "frmmenu.h"

#include <QWindow>

#include "appstate.h"
#include "browser.h"
#include "change.h"
#include "editortexts.h"
#include "fonts.h"
#include "frmabout.h"
#include "frmoption.h"
#include "frmpreview.h"
#include "hooks.h"
#include "listedit.h"
#include "listmode.h"
#include "persistentform.h"
#include "programicon.h"
#include "toolkit.h"
#include "tray.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

frmMenu* g_menu = nullptr;
// Minimised is applied when the window is first shown: the X11 platform maps
// a minimised window normal if its geometry changes before it is shown.
bool g_presentMinimized = false;
void (*g_shutDown)() = nullptr;
// Hidden by a minimise in tray mode: the state changes the platform reports
// for the withdrawn window afterwards are no resize of the user's.
bool g_inTray = false;
// Brought back from the tray and not yet mapped again: a minimise reported
// now is one the platform queued for the window it gave up, not the user's.
bool g_awaitingMap = false;

const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");
const QString Gothic = QStringLiteral("ＭＳ ゴシック");
const QColor Grey(192, 192, 192);

constexpr int ClientWidth = 6360;
constexpr int ClientHeight = 4095;

void Place(QWidget* w, int x, int y, int width, int height)
{
    SetTwipsGeometry(*w, x, y, width, height);
}

QPushButton* Button(QWidget* parent, const QString& caption, int x, int y, int width,
                    int height, double points = 9.75)
{
    auto* b = new QPushButton(caption, parent);
    b->setFont(LayoutFont(PGothic, points, true));
    b->setAutoDefault(false);
    Place(b, x, y, width, height);
    return b;
}

QListWidget* ListBox(QWidget* parent, const QString& name, int x, int y, int width, int height)
{
    auto* l = new QListWidget(parent);
    l->setFont(LayoutFont(PGothic, 12));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    l->setAccessibleName(name);
    QPalette p = l->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    l->setPalette(p);
    Place(l, x, y, width, height);
    return l;
}

// What a control taking the focus tells UpdateListButtons; -1 for none.
int FocusCode(const frmMenu* w, const QObject* control)
{
    if (control == w->lstBitmap)
        return 1;
    if (control == w->lstDirSel)
        return 2;
    if (control == w->lstFileSel)
        return 3;
    if (control == w->cmdWav || control == w->cmdOption || control == w->cmdEnd)
        return 0;
    return -1;
}

} // namespace

frmMenu::frmMenu(QWidget* parent) : QWidget(parent)
{
    RegisterFontSubstitutions();
    // No minimise or maximise button: the window goes to the background only
    // through registering a list. A fixed size also keeps the window manager
    // from offering to maximise it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The design's caption "Main" is never seen: the set-up names the window
    // before it is first shown, and message boxes of the start-up come first.
    setWindowTitle(edtext::WindowTitle);
    setWindowIcon(ProgramIcon(64));
    QPalette p = palette();
    p.setColor(QPalette::Window, Grey);
    p.setColor(QPalette::Button, Grey);
    // Disabled captions in dark grey: the style's own light grey vanishes on this face.
    for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    setPalette(p);
    setAutoFillBackground(true);

    surface = new PersistentForm(this);
    surface->setFixedSize(PixelsFromTwips(ClientWidth), PixelsFromTwips(ClientHeight));
    surface->setBackColor(Grey);
    menuBar = new QMenuBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(surface);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    buildControls();
    buildMenus();
    connectEvents();
    // The fixed size must be known before the window is first mapped: the
    // window manager decides on its buttons then, and centring needs it.
    layout->activate();
}

void frmMenu::buildControls()
{
    QWidget* s = surface;

    imgTitleIcon = new QLabel(s);
    imgTitleIcon->setPixmap(ProgramIcon(32).pixmap(32, 32));
    imgTitleIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgTitleIcon->setAccessibleName(edtext::NameProgram);
    Place(imgTitleIcon, 120, 60, 480, 480);

    lblTitle = new QLabel(edtext::TitleWallpaper, s);
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setFont(LayoutFont(PGothic, 12, true));
    QPalette tp = lblTitle->palette();
    tp.setColor(QPalette::WindowText, QColor(0, 0, 192));
    lblTitle->setPalette(tp);
    Place(lblTitle, 660, 270, 105, 240);
    lblTitle->adjustSize();

    lstBitmap = ListBox(s, edtext::TitleWallpaper, 60, 540, 2385, 3180);
    cmdDel = Button(s, edtext::DeleteAll, 60, 3750, 795, 345);
    cmdUpDown[0] = Button(s, edtext::Up, 855, 3750, 795, 345);
    cmdUpDown[1] = Button(s, edtext::Down, 1650, 3750, 795, 345);
    cmdUpDown[0]->setEnabled(false);
    cmdUpDown[1]->setEnabled(false);

    auto* strip = new QFrame(s);
    strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    strip->setLineWidth(2);
    strip->setAutoFillBackground(true);
    QPalette wp = strip->palette();
    wp.setColor(QPalette::Window, Qt::white);
    wp.setColor(QPalette::WindowText, Qt::black);
    strip->setPalette(wp);
    picDir = strip;
    Place(picDir, 2505, 540, 2595, 360);
    picDirView = new QWidget(picDir);
    picDirView->setGeometry(picDir->contentsRect());
    lblDir = new QLabel(picDirView);
    lblDir->setTextFormat(Qt::PlainText);
    lblDir->setFont(LayoutFont(Gothic, 12));
    Place(lblDir, 0, 15, 120, 240);

    hscDir = new QScrollBar(Qt::Horizontal, s);
    hscDir->setAccessibleName(edtext::NamePathScroll);
    hscDir->setRange(0, 0);
    Place(hscDir, 2505, 900, 2595, 240);

    lstDirSel = ListBox(s, edtext::NameDirList, 2505, 1200, 2595, 1020);
    lstFileSel = ListBox(s, edtext::NameFileList, 2505, 2280, 2595, 1020);

    cmbPattern = new QComboBox(s);
    cmbPattern->setEditable(false);
    cmbPattern->setFont(LayoutFont(PGothic, 12));
    cmbPattern->setAccessibleName(edtext::NamePattern);
    Place(cmbPattern, 2505, 3360, 2595, 360);

    cmdShow = Button(s, edtext::Preview, 2505, 3750, 795, 345);
    cmdShow->setEnabled(false);
    cmdSel = Button(s, edtext::SelectAll, 4305, 3750, 795, 345);
    cmdOK = Button(s, edtext::Register, 5160, 540, 1160, 345);
    cmdWav = Button(s, edtext::Sound, 5160, 885, 1160, 345);
    cmdOption = Button(s, edtext::Environment, 5160, 1230, 1160, 345);
    cmdChange = Button(s, edtext::ChangeNow, 5160, 1575, 1160, 345);
    cmdNoWal = Button(s, edtext::NoWallpaper, 5160, 1920, 1160, 345);
    cmdEnd = Button(s, edtext::Exit, 5160, 2265, 1160, 345);
    cmdFile = Button(s, edtext::CurrentFile, 5160, 2955, 1160, 345, 9);
}

void frmMenu::buildMenus()
{
    mnu1 = menuBar->addMenu(edtext::MenuFile);
    mnuReg = mnu1->addAction(edtext::MenuRegister);
    mnuCansel = mnu1->addAction(edtext::MenuCancel);
    mnuCansel->setEnabled(false);
    mnuSep3 = mnu1->addSeparator();
    mnuAll = mnu1->addAction(edtext::MenuSelectAll);
    mnuDel = mnu1->addAction(edtext::MenuDeleteAll);
    mnuRef = mnu1->addAction(edtext::MenuPreview);
    mnuRef->setEnabled(false);
    mnuSep1 = mnu1->addSeparator();
    mnuFile = mnu1->addAction(edtext::MenuCurrentFile);
    mnuSep2 = mnu1->addSeparator();
    mnuEnd = mnu1->addAction(edtext::MenuExit);

    mnuMode = menuBar->addMenu(edtext::MenuMode);
    mnuWall = mnuMode->addAction(edtext::MenuWallpaper);
    mnuWall->setEnabled(false);
    mnuSound = mnuMode->addAction(edtext::MenuSound);

    mnu2 = menuBar->addMenu(edtext::MenuEnvironment);
    mnuOpt = mnu2->addAction(edtext::MenuOptions);

    mnu3 = menuBar->addMenu(edtext::MenuOther);
    mnuAbout = mnu3->addAction(edtext::MenuAbout);
}

void frmMenu::connectEvents()
{
    for (QWidget* w : {static_cast<QWidget*>(lstBitmap), static_cast<QWidget*>(lstDirSel),
                       static_cast<QWidget*>(lstFileSel), static_cast<QWidget*>(cmdWav),
                       static_cast<QWidget*>(cmdOption), static_cast<QWidget*>(cmdEnd)})
        w->installEventFilter(this);

    // A list box "click" is any change of its selection, by the user or the program.
    connect(lstBitmap, &QListWidget::itemSelectionChanged, this, [this] {
        if (SelectedRow(lstBitmap) >= 0)
            MediaListClicked();
    });
    connect(lstFileSel, &QListWidget::itemSelectionChanged, this, [this] {
        if (SelectedRow(lstFileSel) >= 0)
            FileListClicked();
    });
    connect(lstBitmap, &QListWidget::itemDoubleClicked, this, [] { RemoveSelectedEntry(); });
    connect(lstFileSel, &QListWidget::itemDoubleClicked, this, [] { AddSelectedFile(); });
    connect(lstDirSel, &QListWidget::itemDoubleClicked, this, [] { OpenDirSelection(); });

    connect(cmdDel, &QPushButton::clicked, this, [] { ClearMediaList(true); });
    connect(mnuDel, &QAction::triggered, this, [] { ClearMediaList(true); });
    connect(cmdUpDown[0], &QPushButton::clicked, this, [] { MoveListEntry(0); });
    connect(cmdUpDown[1], &QPushButton::clicked, this, [] { MoveListEntry(1); });
    connect(cmdSel, &QPushButton::clicked, this, [] { AddAllFiles(); });
    connect(mnuAll, &QAction::triggered, this, [] { AddAllFiles(); });
    connect(cmdShow, &QPushButton::clicked, this, [] { PreviewSelection(); });
    connect(mnuRef, &QAction::triggered, this, [] { PreviewSelection(); });

    connect(cmdOK, &QPushButton::clicked, this, [] { RegisterCurrentList(); });
    connect(mnuReg, &QAction::triggered, this, [this] {
        FocusFirst(cmdOK);
        RegisterCurrentList();
    });
    connect(cmdWav, &QPushButton::clicked, this, [] { SwitchListMode(); });
    for (QAction* a : {mnuSound, mnuCansel})
        connect(a, &QAction::triggered, this, [this] {
            FocusFirst(cmdWav);
            SwitchListMode();
        });
    connect(mnuWall, &QAction::triggered, this, [] { ReturnToWallpaperMode(); });

    connect(cmdOption, &QPushButton::clicked, this, [] { ShowOptionsDialog(); });
    connect(mnuOpt, &QAction::triggered, this, [this] {
        FocusFirst(cmdOption);
        ShowOptionsDialog();
    });
    connect(cmdChange, &QPushButton::clicked, this, [] { ChangeWallpaper(); });
    connect(cmdNoWal, &QPushButton::clicked, this, [] { ClearWallpaper(); });
    connect(cmdEnd, &QPushButton::clicked, this, [] { RunShutDown(); });
    connect(mnuEnd, &QAction::triggered, this, [] { RunShutDown(); });
    connect(cmdFile, &QPushButton::clicked, this, [] { UpdateListButtons(1); });
    connect(mnuFile, &QAction::triggered, this, [this] {
        FocusFirst(cmdFile);
        UpdateListButtons(1);
    });

    connect(cmbPattern, &QComboBox::currentIndexChanged, this, [] { ApplyPatternChoice(); });
    connect(hscDir, &QScrollBar::valueChanged, this, [](int v) { ScrollBrowserPath(v); });
    connect(mnuAbout, &QAction::triggered, this, [] { ShowAboutBox(); });
}

bool frmMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        if (windowHandle()->isExposed())
            g_awaitingMap = false;
    } else if (event->type() == QEvent::FocusIn) {
        // Only focus that moves inside the window counts: not the window
        // becoming active again, nor a menu or message box closing.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const int code = FocusCode(this, watched);
        if (code >= 0 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            UpdateListButtons(code);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == lstBitmap)
                RemoveSelectedEntry();
            else if (watched == lstDirSel)
                OpenDirSelection();
            else if (watched == lstFileSel)
                AddSelectedFile();
            else
                return QWidget::eventFilter(watched, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMenu::closeEvent(QCloseEvent* event)
{
    // The window never just closes: either the program ends or nothing happens.
    event->ignore();
    MainWindowCloseRequest();
}

void MainWindowCloseRequest()
{
    const AppState& a = App();
    if (a.ListMode == 1 && a.WavListDirty) {
        ShowOk(edtext::RegisterFirst, MsgIcon::Information);
        return;
    }
    RunShutDown();
}

void frmMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || (g_inTray && isHidden()))
        return;
    if (g_awaitingMap && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        return;
    }
    HandleMainWindowResize();
}

void frmMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        HandleMainWindowResize();
    }
}

frmMenu* CreateMainWindow(bool minimized)
{
    if (!g_menu) {
        g_menu = new frmMenu;
        g_presentMinimized = minimized;
    }
    return g_menu;
}

void PresentMainWindow()
{
    if (!g_menu)
        return;
    if (g_presentMinimized)
        ShowMinimizedMainWindow();
    else
        g_menu->show();
}

void SendMainWindowToTray()
{
    if (!g_menu)
        return;
    g_inTray = true;
    g_awaitingMap = false;
    g_menu->hide();
}

void MainWindowLeavesTray()
{
    g_inTray = false;
    // Only a window shown before has a platform window whose reports can lag.
    if (QWindow* native = g_menu ? g_menu->windowHandle() : nullptr) {
        g_awaitingMap = g_menu->isHidden();
        native->removeEventFilter(g_menu);
        native->installEventFilter(g_menu);
    }
}

void ShowMinimizedMainWindow()
{
    if (!g_menu)
        return;
    g_inTray = false;
    g_awaitingMap = false;
    g_presentMinimized = false;
    // A hidden window's platform window is made anew, at its place and
    // minimised: moving an existing one while minimised would map it normal.
    QWindow* native = g_menu->windowHandle();
    if (native && g_menu->isHidden())
        native->destroy();
    g_menu->setWindowState((g_menu->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen)) |
                           Qt::WindowMinimized);
    // A window withdrawn while minimised may have been left normal underneath.
    if ((native = g_menu->windowHandle()))
        native->setWindowStates(native->windowStates() | Qt::WindowMinimized);
    g_menu->show();
}

frmMenu* MainWindow()
{
    return g_menu;
}

void FocusFirst(QWidget* control)
{
    if (QApplication::focusWidget() == control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    // In a window that is not active the focus only moves once it is; the
    // control's own handling runs now all the same.
    if (QApplication::focusWidget() != control && g_menu) {
        const int code = FocusCode(g_menu, control);
        if (code >= 0)
            UpdateListButtons(code);
    }
}

void SetShutDownHandler(void (*handler)())
{
    g_shutDown = handler;
}

void RunShutDown()
{
    if (g_shutDown)
        g_shutDown();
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
        QListWidget* l = g_menu ? g_menu->lstBitmap : nullptr;
        if (!l || row < 0 || row >= l->count())
            return;
        // A list box that loses its selected item selects nothing; the view
        // would move to the next one, and the next Enter would remove it.
        if (row == SelectedRow(l) || row == l->currentRow())
            ClearSelection(l);
        delete l->takeItem(row);
    };
    h.setMainWindowEnabled = [](bool on) {
        if (g_menu)
            g_menu->setEnabled(on);
    };
    h.mainWindowMinimized = [] {
        return g_menu && (g_menu->isMinimized() || (g_presentMinimized && g_menu->isHidden()));
    };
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
