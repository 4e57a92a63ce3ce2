#include "browser.h"

#include "appstate.h"
#include "editortexts.h"
#include "frmmenu.h"
#include "toolkit.h"
#include "twips.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <cmath>

namespace {

struct HiddenLists {
    bool started = false;
    // drvDrive
    QStringList drives;
    QString drive;
    // dirDir
    QString dirPath;
    QStringList subdirs;
    // filFile
    QString pattern = QStringLiteral("*.*");
    QStringList files;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* settle = nullptr;
};

HiddenLists g;

bool IsNetworkFs(const QByteArray& type)
{
    static const QList<QByteArray> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs",
                                              "fuse.sshfs", "9p", "afs"};
    return network.contains(type);
}

// Volumes a user would call drives: block devices and network shares.
// Pseudo and memory file systems are left out.
QStringList ReadDrives()
{
    QStringList roots{QStringLiteral("/")};
    QStringList others;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || root == QStringLiteral("/") || others.contains(root))
            continue;
        if (!v.device().startsWith("/dev/") && !IsNetworkFs(v.fileSystemType()))
            continue;
        if (!QFileInfo(root).isDir()) // a single file bound into place
            continue;
        others << root;
    }
    others.sort();
    return roots + others;
}

bool VolumeReady(const QString& root)
{
    if (root == QStringLiteral("/"))
        return true;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.rootPath() == root)
            return v.isValid() && v.isReady();
    return false;
}

QString JoinPath(const QString& dir, const QString& name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QStringList ReadSubdirs(const QString& path)
{
    QStringList full;
    const QStringList names = QDir(path).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    full.reserve(names.size());
    for (const QString& n : names)
        full << JoinPath(path, n);
    return full;
}

// "*.*" means every file, as the file dialogs of old had it; other patterns
// are matched without regard to letter case. Dot-files are not listed.
QStringList ReadFiles(const QString& path, const QString& pattern)
{
    QStringList filters;
    if (pattern != QStringLiteral("*.*"))
        filters = pattern.split(u';', Qt::SkipEmptyParts);
    for (QString& f : filters)
        f = f.trimmed();
    return QDir(path).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void RefreshShown();

void Watch()
{
    if (!QCoreApplication::instance())
        return;
    if (g.watcher && g.watcher->directories() == QStringList{g.dirPath})
        return;
    // A fresh watcher for each folder: one that saw a flood of changes in
    // the last folder must not keep this one from being noticed.
    delete g.watcher;
    g.watcher = new QFileSystemWatcher(QCoreApplication::instance());
    if (!g.settle) {
        g.settle = new QTimer(QCoreApplication::instance());
        g.settle->setSingleShot(true);
        // A burst of changes (a copy into the folder) refreshes once.
        g.settle->setInterval(150);
        QObject::connect(g.settle, &QTimer::timeout, RefreshShown);
    }
    g.settle->stop();
    QObject::connect(g.watcher, &QFileSystemWatcher::directoryChanged, g.settle,
                     qOverload<>(&QTimer::start));
    g.watcher->addPath(g.dirPath);
}

void Start()
{
    if (g.started)
        return;
    g.started = true;
    g.dirPath = QDir::currentPath();
    g.drive = VolumeOf(g.dirPath);
    g.drives = ReadDrives();
    g.subdirs = ReadSubdirs(g.dirPath);
    g.files = ReadFiles(g.dirPath, g.pattern);
}

// The directory list's path changed: the file list follows, then the
// browser directory and the path strip.
void DirPathChanged()
{
    g.files = ReadFiles(g.dirPath, g.pattern);
    FillFileList();
    FillDirList();
    App().BmpFileDir = g.dirPath;
    ShowBrowserPath();
    Watch();
}

// The shown directory changed on disk. When it is gone (removed, or its
// volume unmounted), the browser moves up to the nearest directory left.
void RefreshShown()
{
    if (!QFileInfo(g.dirPath).isDir()) {
        QString up = g.dirPath;
        do
            up = DirectoryOf(up);
        while (!up.isEmpty() && up != QStringLiteral("/") && !QFileInfo(up).isDir());
        if (up.isEmpty() || !SetBrowserPath(up))
            SetBrowserPath(QStringLiteral("/"));
        return;
    }
    g.subdirs = ReadSubdirs(g.dirPath);
    g.files = ReadFiles(g.dirPath, g.pattern);
    FillFileList();
    FillDirList();
    // A watch on a directory that was replaced or remounted is dropped by the system.
    if (g.watcher && !g.watcher->directories().contains(g.dirPath))
        g.watcher->addPath(g.dirPath);
}

} // namespace

QStringList BrowserDrives()
{
    Start();
    return g.drives;
}

QString BrowserDrive()
{
    Start();
    return g.drive;
}

QString VolumeOf(const QString& path)
{
    const QString root = QStorageInfo(path).rootPath();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

bool SetBrowserDrive(const QString& entry)
{
    Start();
    if (!VolumeReady(entry) || !QFileInfo(entry).isDir())
        return false;
    // A volume has no current directory of its own: choosing it, even the
    // one shown, goes to its root.
    g.drive = entry;
    return SetBrowserPath(entry);
}

QString BrowserPath()
{
    Start();
    return g.dirPath;
}

QStringList BrowserSubdirs()
{
    Start();
    return g.subdirs;
}

bool SetBrowserPath(const QString& path)
{
    Start();
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(p);
    if (path.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    g.dirPath = p;
    g.drive = VolumeOf(p);
    g.subdirs = ReadSubdirs(p);
    DirPathChanged();
    return true;
}

QStringList BrowserFiles()
{
    Start();
    return g.files;
}

QString BrowserPattern()
{
    Start();
    return g.pattern;
}

void SetBrowserPattern(const QString& pattern)
{
    Start();
    if (pattern == g.pattern)
        return;
    g.pattern = pattern;
    g.files = ReadFiles(g.dirPath, g.pattern);
    FillFileList();
}

void FillDirList()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    Start();
    g.drives = ReadDrives();
    QStringList items;
    items.reserve(g.subdirs.size() + g.drives.size() + 1);
    if (g.dirPath != QStringLiteral("/"))
        items << QStringLiteral("[..]");
    for (const QString& sub : g.subdirs)
        items << u'[' + FileNameOf(sub) + u']';
    for (const QString& d : g.drives)
        items << u'[' + d + u']';
    w->lstDirSel->clear();
    w->lstDirSel->addItems(items);
}

void FillFileList()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    Start();
    BusyPointerScope busy;
    QListWidget* list = w->lstFileSel;
    list->setUpdatesEnabled(false);
    list->clear();
    list->addItems(g.files);
    list->setUpdatesEnabled(true);
}

void FillPatternBox()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    const bool sound = App().ListMode != 0;
    QComboBox* box = w->cmbPattern;
    {
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(sound ? edtext::PatternSound : edtext::PatternBitmap);
        box->addItem(edtext::PatternArchive);
        box->addItem(edtext::PatternAll);
        box->setCurrentIndex(0);
    }
    // Choosing item 0 from the program counts as a choice.
    ApplyPatternChoice();
    SetBrowserPattern(sound ? QStringLiteral("*.wav") : QStringLiteral("*.bmp"));
}

bool ApplyPatternChoice()
{
    frmMenu* w = MainWindow();
    if (!w)
        return false;
    const QString text = TrimBlanks(w->cmbPattern->currentText());
    const bool sound = App().ListMode != 0;
    const QString patterns[3] = {sound ? QStringLiteral("*.wav") : QStringLiteral("*.bmp"),
                                 QStringLiteral("*.lzh"), QStringLiteral("*.*")};
    for (int i = 0; i < w->cmbPattern->count(); ++i) {
        if (TrimBlanks(w->cmbPattern->itemText(i)) != text)
            continue;
        if (i > 2)
            continue;
        SetBrowserPattern(patterns[i]);
        return true;
    }
    return false;
}

void ShowBrowserPath()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    QLabel* label = w->lblDir;
    label->setText(TrimBlanks(App().BmpFileDir));
    label->adjustSize();
    {
        // The label is placed by hand below; the scroll bar starts at the left.
        const QSignalBlocker block(w->hscDir);
        w->hscDir->setValue(0);
    }
    SetTwipsLeft(*label, 0);
    SetTwipsTop(*label, (TwipsHeight(*w->picDir) - TwipsHeight(*label) - 60) / 2.0);
    const int max = int(std::nearbyint(TwipsWidth(*label) - TwipsWidth(*w->picDir) + 120.0));
    QScrollBar* bar = w->hscDir;
    bar->setMinimum(0);
    if (max <= 0) {
        bar->setMaximum(0);
        bar->setEnabled(false);
        return;
    }
    bar->setMaximum(max);
    bar->setPageStep(max);
    const double m = QFontMetricsF(label->font()).horizontalAdvance(u'M') * TwipsPerPixel;
    bar->setSingleStep(int(std::nearbyint(m)));
    bar->setEnabled(true);
}

void ScrollBrowserPath(int value)
{
    if (frmMenu* w = MainWindow())
        SetTwipsLeft(*w->lblDir, -value);
}

void OpenDirSelection()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    const QList<QListWidgetItem*> sel = w->lstDirSel->selectedItems();
    if (sel.isEmpty())
        return;
    const QString text = TrimBlanks(sel.first()->text());
    const QString inner = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    if (inner.startsWith(u'/')) {
        if (!g.drives.contains(inner))
            return;
        if (!SetBrowserDrive(inner))
            ShowOk(edtext::DriveNotReadyHead + inner + edtext::DriveNotReadyTail,
                   MsgIcon::Exclamation);
        return;
    }
    if (inner != QStringLiteral("..")) {
        for (const QString& sub : g.subdirs) {
            if (FileNameOf(sub) != inner)
                continue;
            // A folder that went away meanwhile: the lists catch up, nothing else.
            if (!SetBrowserPath(sub))
                RefreshShown();
            return;
        }
        return;
    }
    if (!SetBrowserPath(DirectoryOf(g.dirPath)))
        RefreshShown();
}

QString DirectoryOf(const QString& path)
{
    const QString p = TrimBlanks(path);
    const qsizetype pos = p.lastIndexOf(u'/') + 1;
    if (pos > 1)
        return TrimBlanks(p.left(pos - 1));
    if (pos == 1)
        return QStringLiteral("/");
    return QString();
}

void ResetBrowser()
{
    delete g.watcher;
    QTimer* settle = g.settle;
    g = HiddenLists{};
    g.settle = settle;
    if (settle)
        settle->stop();
}
