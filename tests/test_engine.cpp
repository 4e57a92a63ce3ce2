// The wallpaper change, archive entries, change sounds and list pruning, on
// the real X server, real archives and SDL's disk audio driver.

#include "archive.h"
#include "change.h"
#include "engine.h"
#include "fixture.h"
#include "frmmenu.h"
#include "hangguard.h"
#include "hooks.h"
#include "inputfile.h"
#include "lzh_writer.h"
#include "msgbox.h"
#include "otheruser.h"
#include "owndir.h"
#include "sound.h"
#include "testfiles.h"
#include "toolkit.h"
#include "wallpaper.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QTest>

namespace {

// Drives wallpaper changes, archive extraction and sounds through the program's global state: a
// test fills the lists, starts a change, then checks the state, the list box, the files in the
// work folder and the message boxes that came up. setList keeps a list's entries, count and index
// in agreement, with index 0, or -1 when the list is empty. init resets the state before each
// test, while the main window and the work folder last for the whole run. BoxAnswerer gives the
// answers a user would give and keeps what each box showed. Tests that mount a disk or act as
// other users are skipped without root.
void setList(SlotArray& entries, qint16& count, qint16& index, const QStringList& items)
{
    // The old entries go first, because the loop writes only the new positions and the end of a
    // longer list would remain.
    entries.clear();
    for (int i = 0; i < items.size(); ++i)
        entries.set(i, items[i]);
    count = qint16(items.size());
    index = items.isEmpty() ? -1 : 0;
}

// The entry alone in the sound or the picture list, used as a change uses it.
void UseAlone(const QString& entry, bool sound)
{
    AppState& a = App();
    if (sound) {
        setList(a.WavFiles, a.WavCount, a.WavIndex, {entry});
        // The second argument lets a failure offer to remove the entry from the list. The third is
        // true for a preview, which this is not.
        PlaySoundEntry(entry, true, false);
    } else {
        setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {entry});
        ChangeWallpaper();
    }
}

// Reads the texts on view, not the stored list, so a test can tell a stale view from a wrong list.
QStringList listBoxItems()
{
    QStringList items;
    for (int i = 0; i < MainWindow()->lstBitmap->count(); ++i)
        items << MainWindow()->lstBitmap->item(i)->text();
    return items;
}

// Bytes this process has handed to write() so far.
qint64 BytesWritten()
{
    // The wchar line sums the bytes passed to write calls, so data that was written and then
    // deleted still counts.
    const QStringList lines = QString::fromLatin1(fileBytes("/proc/self/io")).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    // Reached when the line is missing; the caller checks for a negative value before it trusts a
    // difference.
    return -1;
}

// Makes something that is no regular file at path.
bool MakeNoFile(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"fifo")
        return ::mkfifo(name.constData(), 0600) == 0;
    // The fifo itself lies beside the link, with .fifo added to the name.
    // entriesThatAreNoFilesFailAtOnce gives its guard that same name.
    if (kind == u"link to a fifo")
        return ::mkfifo((name + ".fifo").constData(), 0600) == 0 && QFile::link(path + ".fifo", path);
    // Reading this device never comes to an end, so code that reads an entry up to its end would
    // not return.
    if (kind == u"link to a device")
        return QFile::link("/dev/zero", path);
    if (kind == u"socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) >= sizeof addr.sun_path)
            return false;
        // The check above lets through only names shorter than the array, and addr was zeroed, so
        // the copied name is followed by a zero byte.
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        // Binding creates the entry in the folder, and it stays there as a socket after the
        // descriptor is closed.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return bound;
    }
    return false;
}

} // namespace

// All tests share one work folder. Files a test writes there are still present in the next one,
// apart from the temporary bitmap that init removes.
class TestEngine : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    // Filled by the hook set in initTestCase: the last name the engine asked to have selected and,
    // in selectCalls, how often it asked since init.
    QString selected;
    int selectCalls = 0;

private slots:
    void initTestCase();
    void init();
    void isArchiveName_data();
    void isArchiveName();
    void bytesToText_data();
    void bytesToText();
    void extractionDir_data();
    void extractionDir();
    void showMediaList();
    void removeListEntry_data();
    void removeListEntry();
    void removalOfHiddenListLeavesView();
    void randomOrder();
    void listOrderWraps();
    void changeSetsPlainBitmap();
    void changeFailureAsksRemoval_data();
    void changeFailureAsksRemoval();
    void changeFromArchive();
    void archiveMemberNamesStayInWorkDir_data();
    void archiveMemberNamesStayInWorkDir();
    void plantedLinkIsReplacedNotWrittenThrough();
    void usersFileWithMemberNameIsUntouched();
    void missingWorkDirIsNamed_data();
    void missingWorkDirIsNamed();
    void ownWorkDirIsMadeAgain_data();
    void ownWorkDirIsMadeAgain();
    void fullDiskLeavesNothingBehind();
    void entriesThatAreNoFilesFailAtOnce_data();
    void entriesThatAreNoFilesFailAtOnce();
    void plantedByAnotherUserIsNeverRead_data();
    void plantedByAnotherUserIsNeverRead();
    void swappedExtractionIsNotRead_data();
    void swappedExtractionIsNotRead();
    void fileLaunchUsesItsOwnTemporaryFile();
    void archiveBombIsNeverWritten_data();
    void archiveBombIsNeverWritten();
    void emptyWallpaperListStillPlaysSound();
    void soundFailures_data();
    void soundFailures();
    void noSoundOutputIsToldOnce();
    void commandLineFailures_data();
    void commandLineFailures();
    void deleteTempFile_data();
    void deleteTempFile();
};

void TestEngine::initTestCase()
{
    // Made once for the whole run; init and the list box checks use this window.
    CreateMainWindow(false);
    InstallMainWindowHooks();
    // Set after the window's own hooks, so that this one stays in place. It passes the name on to
    // SelectListEntry, so the list box still follows as it does in the program.
    Hooks().selectListEntry = [this](const QString& name) {
        selected = name;
        ++selectCalls;
        SelectListEntry(name);
    };
}

void TestEngine::init()
{
    // The reset has to come first, or it would undo the settings made below.
    ResetAppState();
    App().TmpDir = work.path();
    // A temporary bitmap left by an earlier test would upset the checks that none exists.
    QFile::remove(work.filePath(TempBitmapName));
    // Starting from true lets changeSetsPlainBitmap see a successful change turn it off.
    App().NoWallpaper = true;
    App().AutoChange = true;
    selected.clear();
    selectCalls = 0;
    // Draws the emptied list, so the list box holds no rows from the test before.
    ShowMediaList();
}

void TestEngine::isArchiveName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("archive");
    QTest::newRow("photo.lzh") << "photo.lzh" << true;
    // Blanks around the name are ignored, and so is upper or lower case.
    QTest::newRow("upper with blanks") << "  PHOTO.LZH  " << true;
    QTest::newRow("mixed case") << "/a/a.Lzh" << true;
    QTest::newRow("lzh.bmp") << "a.lzh.bmp" << false;
    // The dot belongs to the ending, so a file called just lzh is no archive.
    QTest::newRow("bare lzh") << "lzh" << false;
    QTest::newRow("lha") << "a.lha" << false;
}

void TestEngine::isArchiveName()
{
    QFETCH(QString, path);
    QFETCH(bool, archive);
    QCOMPARE(IsArchiveName(path), archive);
}

void TestEngine::bytesToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The first two bytes make one character, 0x41 is the letter A and the zero ends the text, so
    // four bytes become two characters.
    QTest::newRow("pair and letter") << QByteArray("\x82\xA0\x41\x00", 4) << "あA";
    // The length is given because QByteArray would otherwise end at the zero byte itself and the
    // conversion would never meet it.
    QTest::newRow("stops at zero") << QByteArray("ab\0cd", 5) << "ab";
    // 0x5C is the backslash when it stands alone. As the second byte of a pair it belongs to the
    // character, and taking it for a separator would cut the name.
    QTest::newRow("trail 0x5C is no separator") << QByteArray("\x95\x5C.bmp") << "表.bmp";
    QTest::newRow("half-width katakana") << QByteArray("\xB1\xB2") << "ｱｲ";
    // A first byte with no second byte after it yields nothing, not even a replacement character.
    QTest::newRow("pending lead dropped") << QByteArray("a\x82") << "a";
    QTest::newRow("lead E0 range") << QByteArray("\xE0\x40") << "漾";
    QTest::newRow("path") << QByteArray("dir\\sub\\\x8E\x86.bmp") << "dir\\sub\\紙.bmp";
}

void TestEngine::bytesToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The text starts with a character of its own to show that BytesToText appends and keeps what
    // was there.
    QString out = QStringLiteral(">");
    BytesToText(bytes, out);
    QCOMPARE(out, u'>' + text);
}

void TestEngine::extractionDir_data()
{
    QTest::addColumn<QString>("tmpDir");
    QTest::addColumn<QString>("temp");
    QTest::newRow("no slash") << "/tmp/w" << "/tmp/w/lx_tesk.tmp";
    QTest::newRow("slash") << "/tmp/w/" << "/tmp/w/lx_tesk.tmp";
    QTest::newRow("blanks") << "  /tmp/w " << "/tmp/w/lx_tesk.tmp";
    QTest::newRow("empty is the root") << "" << "/lx_tesk.tmp";
}

void TestEngine::extractionDir()
{
    QFETCH(QString, tmpDir);
    QFETCH(QString, temp);
    App().TmpDir = tmpDir;
    // The folder comes back with its closing slash, given or not, so a file name can be added
    // directly.
    QCOMPARE(ExtractionDir() + TempBitmapName, temp);
}

void TestEngine::showMediaList()
{
    AppState& a = App();
    // The slash, 250 letters and the next slash make 252 characters, so a limit of 256 leaves four
    // letters of the file name, pict.
    const QString longPath = u'/' + QString(250, u'd') + QStringLiteral("/picture.bmp");
    // The second entry ends in a backslash, which counts as a separator here, so its name is empty
    // and it still takes up a row.
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex,
            {"/a/x.bmp", "C:\\pics\\", "/b/x.bmp", longPath});
    setList(a.WavFiles, a.WavCount, a.WavIndex, {"/w/chime.wav"});
    ShowMediaList();
    // The name of a cut entry is the name of what is left of it.
    QCOMPARE(listBoxItems(), (QStringList{"x.bmp", "", "x.bmp", "pict"}));
    // The cut is made in the stored list too, not just in the text on view.
    QCOMPARE(a.BmpFiles.at(3), longPath.left(256));
    // ListMode 1 shows the sound list and 0 the pictures.
    a.ListMode = 1;
    ShowMediaList();
    QCOMPARE(listBoxItems(), QStringList{"chime.wav"});
    a.ListMode = 0;
    ShowMediaList();
    // A selection by name ends on the last match.
    QVERIFY(SelectListEntry("x.bmp"));
    // x.bmp stands in rows 0 and 2, and the search goes on past the first. The name in capitals
    // matches neither, as case counts.
    QCOMPARE(MainWindow()->lstBitmap->currentRow(), 2);
    QVERIFY(!SelectListEntry("X.BMP"));
}

void TestEngine::removeListEntry_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QStringList>("left");
    // The expected index is the place in the shortened list that follows the last removed entry,
    // or -1 when the list is empty or nothing was removed.
    QTest::addColumn<int>("index");
    // A list with one entry is emptied whatever name is given, even one that does not match.
    QTest::newRow("single, any name") << QStringList{"/a/x.bmp"} << "other.bmp" << QStringList{}
                                      << -1;
    QTest::newRow("same name, two dirs")
        << QStringList{"/a/x.bmp", "/b/y.bmp", "/c/x.bmp"} << "x.bmp" << QStringList{"/b/y.bmp"}
        << 1;
    // Only the file name is compared, so the folder /q plays no part, while the capitals keep the
    // first entry in the list.
    QTest::newRow("case counts") << QStringList{"/a/X.BMP", "/a/x.bmp"} << "/q/x.bmp"
                                 << QStringList{"/a/X.BMP"} << 1;
    // Index 1 is one past the end of the single entry left. NextListIndex accepts that and starts
    // again at 0, as listOrderWraps shows.
    QTest::newRow("last entry") << QStringList{"/a/a.bmp", "/a/b.bmp"} << "b.bmp"
                                << QStringList{"/a/a.bmp"} << 1;
    // Removing positions 1 and 3 leaves a, c and e. The last removal was at 3, one entry before it
    // had gone already, so the index is 3 - 1 = 2, which is e.
    QTest::newRow("positions 1 and 3 of five")
        << QStringList{"/a/a.bmp", "/a/m.bmp", "/a/c.bmp", "/b/m.bmp", "/a/e.bmp"} << "m.bmp"
        << QStringList{"/a/a.bmp", "/a/c.bmp", "/a/e.bmp"} << 2;
    // From -1 the list order starts again at the first entry.
    QTest::newRow("no match") << QStringList{"/a/a.bmp", "/a/b.bmp"} << "z.bmp"
                              << QStringList{"/a/a.bmp", "/a/b.bmp"} << -1;
    // The entry /a/ has no file name and is dropped although the name asked for is another one.
    QTest::newRow("empty entries go too") << QStringList{"/a/a.bmp", "/a/", "/a/b.bmp"} << "z.bmp"
                                        << QStringList{"/a/a.bmp", "/a/b.bmp"} << 1;
}

void TestEngine::removeListEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, remove);
    QFETCH(QStringList, left);
    QFETCH(int, index);
    AppState& a = App();
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, entries);
    ShowMediaList();
    // The second argument picks the list: 0 for pictures, 1 for sounds.
    RemoveListEntry(remove, 0);
    QStringList now, names;
    for (int i = 0; i < a.BmpCount; ++i)
        now << a.BmpFiles.at(i);
    for (const QString& e : left)
        names << FileNameOf(e);
    QCOMPARE(now, left);
    QCOMPARE(int(a.BmpIndex), index);
    // The list is marked as changed in every row, including the one where nothing matched.
    QVERIFY(a.BmpListDirty);
    QCOMPARE(listBoxItems(), names);
}

void TestEngine::removalOfHiddenListLeavesView()
{
    AppState& a = App();
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {"/a/s.bmp", "/a/t.bmp"});
    setList(a.WavFiles, a.WavCount, a.WavIndex, {"/w/s.bmp", "/w/u.wav"});
    ShowMediaList();
    // s.bmp is in both lists, but just the sound list, which is not on view, may lose it. The
    // picture rows and their changed mark stay as they were.
    RemoveListEntry("s.bmp", 1);
    QCOMPARE(listBoxItems(), (QStringList{"s.bmp", "t.bmp"}));
    QCOMPARE(a.WavCount, 1);
    QVERIFY(a.WavListDirty);
    QVERIFY(!a.BmpListDirty);
}

void TestEngine::randomOrder()
{
    // A fixed seed makes the draws the same in each run.
    Randomize(7);
    qint16 index = 0;
    qint16 last = NextListIndex(index, 2, true);
    for (int i = 0; i < 20; ++i) {
        const qint16 k = NextListIndex(index, 2, true);
        QCOMPARE(k, qint16(1 - last)); // two entries alternate strictly
        last = k;
    }
    index = 5;
    // With one entry there is nothing else to draw, so 0 comes back even from an index out of
    // range.
    QCOMPARE(NextListIndex(index, 1, true), qint16(0));
    // The first draw after list order avoids the entry that would have come next.
    for (int i = 0; i < 50; ++i) {
        // Setting the index by hand imitates what list order leaves behind, entry 2 being next. It
        // is set again each time because a draw may change it, and fifty draws make a lucky miss
        // unlikely.
        index = 2;
        QVERIFY(NextListIndex(index, 4, true) != 2);
    }
}

void TestEngine::listOrderWraps()
{
    // The index names the entry to use next, and -1 counts as the start. Three calls on three
    // entries return 0, 1 and 2 and leave the index wrapped round to 0.
    qint16 index = -1;
    QCOMPARE(NextListIndex(index, 3, false), qint16(0));
    QCOMPARE(NextListIndex(index, 3, false), qint16(1));
    QCOMPARE(NextListIndex(index, 3, false), qint16(2));
    QCOMPARE(index, qint16(0));
    index = 3; // left one past the end by a removal
    QCOMPARE(NextListIndex(index, 3, false), qint16(0));
    QCOMPARE(index, qint16(1));
    // An index past the end of a one-entry list also goes back to 0, and it stays there because
    // the next entry is the same one.
    index = 1;
    QCOMPARE(NextListIndex(index, 1, false), qint16(0));
    QCOMPARE(index, qint16(0));
}

void TestEngine::changeSetsPlainBitmap()
{
    AppState& a = App();
    const QString red = makeBitmap(work.filePath("red.bmp"), Qt::red);
    const QString blue = makeBitmap(work.filePath("blue.bmp"), Qt::blue);
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {red, blue});
    ShowMediaList();
    BoxAnswerer boxes;
    ChangeWallpaper();
    QCOMPARE(a.CurrentWallpaper, red);
    // The index has already moved on to the entry for the next change; after the second change it
    // wraps back to 0.
    QCOMPARE(a.BmpIndex, 1);
    QVERIFY(!a.NoWallpaper);
    // A plain bitmap is used where it lies, so no temporary file is named.
    QVERIFY(a.TempBitmap.isEmpty());
    QCOMPARE(selected, QStringLiteral("red.bmp"));
    QCOMPARE(MainWindow()->lstBitmap->currentRow(), 0);
    ChangeWallpaper();
    QCOMPARE(a.CurrentWallpaper, blue);
    QCOMPARE(a.BmpIndex, 0);
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(!BusyPointerShown());
    // Clearing sets the flag and selects an empty name, but the path of the last wallpaper is
    // kept.
    ClearWallpaper();
    QVERIFY(a.NoWallpaper);
    QCOMPARE(a.CurrentWallpaper, blue);
    QCOMPARE(selected, QString());
}

void TestEngine::changeFailureAsksRemoval_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing, yes") << "missing.bmp" << true << "missing.bmp";
    QTest::newRow("missing, no") << "missing.bmp" << false << "missing.bmp";
    QTest::newRow("not a bitmap") << "text.bmp" << true << "text.bmp";
    QTest::newRow("archive without bitmap") << "nobmp.lzh" << true << "nobmp.lzh";
    QTest::newRow("unreadable archive") << "broken.lzh" << false << "broken.lzh";
    // Here the archive opens and its member is extracted, so the box names the member first and
    // the archive in brackets.
    QTest::newRow("member not a bitmap") << "badmember.lzh" << true << "bad.bmp(badmember.lzh)";
    // Tags and entities in a file name have to appear as they are, which is why the box format is
    // checked to be plain text.
    QTest::newRow("markup in the name") << "<u>x&amp;y<br>.bmp" << false << "<u>x&amp;y<br>.bmp";
}

void TestEngine::changeFailureAsksRemoval()
{
    QFETCH(QString, entry);
    QFETCH(bool, yes);
    QFETCH(QString, shown);
    // All the files are written in every row, whichever one the row uses; missing.bmp is the one
    // never made.
    QFile text(work.filePath("text.bmp"));
    text.open(QIODevice::WriteOnly);
    text.write("not a picture");
    text.close();
    lzhw::write(work.filePath("nobmp.lzh"), {{"readme.txt", "hello"}});
    lzhw::write(work.filePath("badmember.lzh"), {{"bad.bmp", "BM not really"}});
    QFile broken(work.filePath("broken.lzh"));
    broken.open(QIODevice::WriteOnly);
    broken.write("\x15\x00-lh5-garbage");
    broken.close();

    AppState& a = App();
    const QString keep = makeBitmap(work.filePath("keep.bmp"), Qt::green);
    // The second entry is a good picture. It shows that removal takes just the failed one, and
    // that the change does not move on to the next by itself.
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {work.filePath(entry), keep});
    ShowMediaList();
    BoxAnswerer boxes({yes ? QMessageBox::Yes : QMessageBox::No});
    ChangeWallpaper();
    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.title, QStringLiteral("Lumavex!"));
    QCOMPARE(box.text, shown + QStringLiteral(" を開けません。\nリストから削除しますか？"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
    QCOMPARE(box.format, Qt::PlainText);
    // After Yes no wallpaper is recorded; after No the failed entry stays recorded as the current
    // one.
    QCOMPARE(a.CurrentWallpaper, yes ? QString() : work.filePath(entry));
    QCOMPARE(int(a.BmpCount), yes ? 1 : 2);
    QCOMPARE(a.BmpListDirty, yes);
    QCOMPARE(listBoxItems().size(), int(a.BmpCount));
    QVERIFY(!BusyPointerShown());
    // The temporary file may remain in one case, where the member was extracted and only then
    // turned out to be no picture.
    QVERIFY(!QFile::exists(work.filePath(TempBitmapName)) || entry == u"badmember.lzh");
}

void TestEngine::changeFromArchive()
{
    AppState& a = App();
    QTemporaryDir src;
    const QByteArray pic = fileBytes(makeBitmap(src.filePath("p.bmp"), Qt::cyan));
    const QString archive = src.filePath("pics.LZH");
    // The text member comes first and has to be passed over. Both pictures hold the same bytes, so
    // the comparison with pic holds for either.
    lzhw::write(archive, {{"notes.txt", "x"}, {"sub\\Photo.BMP", pic}, {"second.bmp", pic}});
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {archive});
    BoxAnswerer boxes;
    ChangeWallpaper();
    QVERIFY(boxes.seen.isEmpty());
    // The archive is recorded as the wallpaper, not the temporary file its picture was extracted
    // to.
    QCOMPARE(a.CurrentWallpaper, archive);
    QCOMPARE(a.TempBitmap, work.filePath(TempBitmapName));
    QCOMPARE(fileBytes(a.TempBitmap), pic);
    // The member's own name is not used on the disk.
    QVERIFY(!QFile::exists(work.filePath("Photo.BMP")));
    DeleteTempFile(a.TempBitmap, 0);
    QVERIFY(!QFile::exists(work.filePath(TempBitmapName)));
}

void TestEngine::archiveMemberNamesStayInWorkDir_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::newRow("dot-dot") << QByteArray("../../x.bmp") << 0 << "x.bmp";
    QTest::newRow("absolute") << QByteArray("/etc/x.bmp") << 0 << "x.bmp";
    QTest::newRow("backslashes") << QByteArray("..\\..\\y.bmp") << 2 << "y.bmp";
    // The second byte of this name is 0x5C, the backslash, so the name must be decoded before it
    // is cut at separators.
    QTest::newRow("shift-jis") << QByteArray("\x95\x5C\x8E\x86.bmp") << 2 << "表紙.bmp";
}

void TestEngine::archiveMemberNamesStayInWorkDir()
{
    QFETCH(QByteArray, member);
    QFETCH(int, level);
    QFETCH(QString, name);
    QTemporaryDir outer;
    // The work folder lies three levels down, so a member that climbs two levels with ../../ would
    // land in a, still inside outer, where the listing below finds it.
    QDir(outer.path()).mkpath("a/b/work");
    App().TmpDir = outer.filePath("a/b/work");
    const QByteArray pic = fileBytes(makeBitmap(outer.filePath("p.bmp"), Qt::yellow));
    lzhw::write(outer.filePath("evil.lzh"), {{member, pic}}, level);
    QString extracted;
    QVERIFY(ExtractFromArchive(outer.filePath("evil.lzh"), "*.bmp", extracted));
    // The name handed back is the member's, in the work folder, while the bytes are under the
    // temporary name. It serves for messages and names no file on the disk.
    QCOMPARE(extracted, App().TmpDir + u'/' + name);
    QCOMPARE(fileBytes(App().TempBitmap), pic);
    QStringList everything;
    QDirIterator it(outer.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        everything << QDir(outer.path()).relativeFilePath(it.next());
    everything.sort();
    // One new file, the temporary one, besides the archive and the picture this test made.
    QCOMPARE(everything, (QStringList{"a/b/work/lx_tesk.tmp", "evil.lzh", "p.bmp"}));
    // This concerns the absolute row; in the others it passes whether or not such a file exists.
    QVERIFY(!QFile::exists("/etc/x.bmp") || member != "/etc/x.bmp");
}

void TestEngine::plantedLinkIsReplacedNotWrittenThrough()
{
    QTemporaryDir other;
    const QString victim = other.filePath("victim");
    QFile v(victim);
    v.open(QIODevice::WriteOnly);
    v.write("keep me");
    v.close();
    // A link cannot be made where a file exists, so the name is cleared first.
    QFile::remove(work.filePath(TempBitmapName));
    QVERIFY(QFile::link(victim, work.filePath(TempBitmapName)));
    const QByteArray pic = fileBytes(makeBitmap(other.filePath("p.bmp"), Qt::gray));
    lzhw::write(other.filePath("a.lzh"), {{"a.bmp", pic}});
    QString extracted;
    QVERIFY(ExtractFromArchive(other.filePath("a.lzh"), "*.bmp", extracted));
    // Writing through the link would have changed this file. The temporary name must now hold a
    // regular file instead of the link.
    QCOMPARE(fileBytes(victim), QByteArray("keep me"));
    QVERIFY(!QFileInfo(work.filePath(TempBitmapName)).isSymLink());
    QCOMPARE(fileBytes(work.filePath(TempBitmapName)), pic);
}

void TestEngine::usersFileWithMemberNameIsUntouched()
{
    QTemporaryDir other;
    QFile mine(work.filePath("holiday.bmp"));
    mine.open(QIODevice::WriteOnly);
    mine.write("the user's own file");
    mine.close();
    const QByteArray pic = fileBytes(makeBitmap(other.filePath("p.bmp"), Qt::darkRed));
    lzhw::write(other.filePath("a.lzh"), {{"holiday.bmp", pic}});
    QString extracted;
    // The pattern is in capitals and the member is not, so matching ignores case.
    QVERIFY(ExtractFromArchive(other.filePath("a.lzh"), "*.BMP", extracted));
    // The member has the same name as this file, which the extraction must neither overwrite nor
    // delete.
    QCOMPARE(fileBytes(work.filePath("holiday.bmp")), QByteArray("the user's own file"));
    QCOMPARE(fileBytes(App().TempBitmap), pic);
}

void TestEngine::missingWorkDirIsNamed_data()
{
    QTest::addColumn<bool>("sound");
    QTest::newRow("picture") << false;
    QTest::newRow("sound") << true;
}

// A folder the user chose that is gone is the cause, not the entry: no
// removal question, the list and the wallpaper shown stay.
void TestEngine::missingWorkDirIsNamed()
{
    QFETCH(bool, sound);
    AppState& a = App();
    QTemporaryDir other;
    const QByteArray pic = fileBytes(makeBitmap(other.filePath("p.bmp"), Qt::blue));
    // One archive holds a picture and a sound, so both rows can use it.
    lzhw::write(other.filePath("a.lzh"), {{"a.bmp", pic}, {"a.wav", WaveBytes(Format{}, RampSamples(100))}});
    a.TmpDir = other.filePath("does/not/exist");
    // A path to recognise: a failure that was put down to the entry would have cleared it on the
    // answer Yes.
    a.CurrentWallpaper = "/old.bmp";
    BoxAnswerer boxes({QMessageBox::Yes});
    UseAlone(other.filePath("a.lzh"), sound);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ ") + a.TmpDir +
                                     QStringLiteral(" がありません。\n環境設定で作業ﾃﾞｨﾚｸﾄﾘを指定して下さい。"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList{"OK"});
    // Yes is the answer held ready, so a removal question would have emptied this list.
    QCOMPARE(sound ? a.WavCount : a.BmpCount, 1);
    QVERIFY(!a.BmpListDirty && !a.WavListDirty);
    QCOMPARE(a.CurrentWallpaper, QStringLiteral("/old.bmp"));
    // Not even the first part of the missing path may be created.
    QVERIFY(!QFileInfo::exists(other.filePath("does")));
}

void TestEngine::ownWorkDirIsMadeAgain_data()
{
    missingWorkDirIsNamed_data();
}

// Our own folder under the cache, gone under a running program (the whole
// cache removed): the next extraction makes it again, private.
void TestEngine::ownWorkDirIsMadeAgain()
{
    QFETCH(bool, sound);
    QTemporaryDir home;
    const QString cache = home.filePath(".cache");
    // The folder name is derived from this variable, so it is set before OwnCacheDirectory is
    // called.
    ScopedEnv cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
    AppState& a = App();
    a.TmpDir = OwnCacheDirectory();
    QCOMPARE(a.TmpDir, cache + "/lumavex");
    // The whole cache goes, while TmpDir still names the folder inside it.
    QVERIFY(QDir(cache).removeRecursively());
    QTemporaryDir src;
    const QByteArray pic = fileBytes(makeBitmap(src.filePath("p.bmp"), Qt::darkCyan));
    const QByteArray wav = WaveBytes(Format{}, RampSamples(100));
    lzhw::write(src.filePath("a.lzh"), {{"a.bmp", pic}, {"a.wav", wav}});
    BoxAnswerer boxes({QMessageBox::No});
    UseAlone(src.filePath("a.lzh"), sound);
    QVERIFY(boxes.seen.isEmpty());
    // A picture and a sound each have a temporary file of their own, and the bytes must match the
    // archive member.
    QCOMPARE(fileBytes(sound ? a.TempSound : a.TempBitmap), sound ? wav : pic);
    QCOMPARE(QFileInfo(sound ? a.TempSound : a.TempBitmap).absolutePath(), cache + "/lumavex");
    if (!sound)
        QCOMPARE(a.CurrentWallpaper, src.filePath("a.lzh"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(cache + "/lumavex").constData(), &st), 0);
    // The mask takes in the sticky and set-id bits too, so the folder has to be open to its owner
    // and to nobody else, with no extra bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    DeleteTempFile(a.TempBitmap, 0);
    DeleteTempFile(a.TempSound, 0);
}

void TestEngine::fullDiskLeavesNothingBehind()
{
    QTemporaryDir mountPoint;
    if (getuid() != 0 ||
        QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()}) != 0)
        QSKIP("needs root to mount a small tmpfs");
    AppState& a = App();
    QTemporaryDir other;
    // 400 by 300 is 120000 pixels, so even at one byte each the picture is larger than the 65536
    // bytes of the mounted disk.
    const QByteArray pic =
        fileBytes(makeBitmap(other.filePath("p.bmp"), Qt::blue, QSize(400, 300)));
    lzhw::write(other.filePath("big.lzh"), {{"big.bmp", pic}});
    a.TmpDir = mountPoint.path();
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {other.filePath("big.lzh")});
    BoxAnswerer boxes({QMessageBox::No});
    ChangeWallpaper();
    const QStringList left = QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::NoDotAndDotDot);
    // The folder is listed while the disk is mounted, and the disk is unmounted before the first
    // comparison, because a failing one leaves the function and the mount would stay.
    QProcess::execute("umount", {mountPoint.path()});
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("big.bmp(big.lzh) を開けません。\nリストから削除しますか？"));
    // A partly written file must have been removed again, whatever name it had.
    QCOMPARE(left, QStringList{});
}

void TestEngine::entriesThatAreNoFilesFailAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // 0 uses the entry as a picture and 1 as a sound.
    QTest::addColumn<int>("list");
    QTest::newRow("fifo picture") << "x.bmp" << "fifo" << 0;
    QTest::newRow("fifo archive") << "x.lzh" << "fifo" << 0;
    QTest::newRow("link to a fifo archive") << "l.lzh" << "link to a fifo" << 0;
    QTest::newRow("link to a device archive") << "d.lzh" << "link to a device" << 0;
    QTest::newRow("link to a device picture") << "d.bmp" << "link to a device" << 0;
    QTest::newRow("socket picture") << "s.bmp" << "socket" << 0;
    QTest::newRow("fifo sound") << "x.wav" << "fifo" << 1;
    QTest::newRow("fifo sound archive") << "y.lzh" << "fifo" << 1;
    QTest::newRow("link to a device sound") << "d.wav" << "link to a device" << 1;
}

// Cannot open, like a missing file; neither the open nor the read waits.
void TestEngine::entriesThatAreNoFilesFailAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, list);
    QTemporaryDir dir;
    const QString entry = dir.filePath(name);
    QVERIFY(MakeNoFile(kind, entry));
    BoxAnswerer boxes({QMessageBox::No});
    // Opening a fifo for reading waits until somebody opens it for writing. The guard is given
    // both names a fifo can have here, and stop tells whether it had to step in.
    FifoHangGuard guard({entry, entry + ".fifo"});
    UseAlone(entry, list != 0);
    QVERIFY2(!guard.stop(), "blocked opening the entry");
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, name + QStringLiteral(" を開けません。\nリストから削除しますか？"));
    QVERIFY(!QFile::exists(work.filePath(TempBitmapName)));
}

void TestEngine::plantedByAnotherUserIsNeverRead_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("sound");
    QTest::newRow("link to their picture") << "link" << false;
    QTest::newRow("their fifo") << "fifo" << false;
    QTest::newRow("link to their fifo") << "link to fifo" << false;
    QTest::newRow("link to their sound") << "link" << true;
    QTest::newRow("their fifo, sound") << "fifo" << true;
}

// In a folder like /tmp another user's entry at the temporary name cannot
// be replaced: the change fails as for a member that cannot be extracted,
// and nothing is read through what they put there.
void TestEngine::plantedByAnotherUserIsNeverRead()
{
    QFETCH(QString, planted);
    QFETCH(bool, sound);
    if (!OtherUser())
        QSKIP("needs root, to act as two other users");
    QTemporaryDir base;
    // In a sticky folder an entry can be removed or renamed only by its owner, the folder's owner
    // or root, so the victim cannot clear the name.
    const QString shared = SharedStickyFolder(base.path());
    const QString theirDir = base.filePath("theirs");
    QDir().mkpath(theirDir);
    QVERIFY(GiveToOtherUser(theirDir));
    const QString theirs = theirDir + (sound ? "/their.wav" : "/their.bmp");
    if (sound)
        QVERIFY(writeFile(theirs, WaveBytes(Format{}, RampSamples(2205))));
    else
        makeBitmap(theirs, Qt::magenta);
    QVERIFY(GiveToOtherUser(theirs));
    // Kept so that the end of the test can show their file was not changed.
    const QByteArray theirBytes = fileBytes(theirs);
    const QString name = shared + u'/' + (sound ? TempSoundName : TempBitmapName);
    const QString fifo = theirDir + "/fifo";
    // The name is taken before the change starts, so the extraction meets an entry that is already
    // there.
    if (planted == u"link")
        QVERIFY(AsOtherUser({"ln", "-s", theirs, name}));
    else if (planted == u"fifo")
        QVERIFY(AsOtherUser({"mkfifo", name}));
    else
        QVERIFY(AsOtherUser({"mkfifo", fifo}) && AsOtherUser({"ln", "-s", fifo, name}));

    AppState& a = App();
    a.TmpDir = shared;
    const QString ours = base.filePath("ours");
    QDir().mkpath(ours);
    const QString archive = ours + (sound ? "/s.lzh" : "/ours.lzh");
    if (sound)
        lzhw::write(archive, {{"a.wav", WaveBytes(Format{}, RampSamples(2205))}});
    else
        lzhw::write(archive, {{"a.bmp", fileBytes(makeBitmap(ours + "/a.bmp", Qt::cyan))}});
    BoxAnswerer boxes({QMessageBox::No});
    FifoHangGuard guard({name, fifo});
    int opened = -1;
    {
        // The other identity is needed for the change and the open alone, so it ends with this
        // block and the checks run outside it.
        ActingAsVictim victim;
        QVERIFY(victim.ok());
        UseAlone(archive, sound);
        // Opened directly as well, because the change could also have failed for some other
        // reason.
        opened = OpenInputFile(name);
    }
    // Closed before the checks, since a failing one leaves the function at once.
    if (opened >= 0)
        ::close(opened);
    QVERIFY2(!guard.stop(), "blocked opening what they planted");
    QVERIFY2(opened < 0, "what they planted opens as ours");
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, (sound ? QStringLiteral("a.wav(s.lzh)") : QStringLiteral("a.bmp(ours.lzh)"))
                                     + QStringLiteral(" を開けません。\nリストから削除しますか？"));
    // Theirs stays as it was, and nothing of ours is left in the shared folder.
    QCOMPARE(fileBytes(theirs), theirBytes);
    // QDir::System is needed for a fifo or a dangling link to be listed at all.
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(name).fileName()});
}

void TestEngine::swappedExtractionIsNotRead_data()
{
    QTest::addColumn<bool>("asLink");
    QTest::newRow("another file moved over it") << false;
    QTest::newRow("a link put in its place") << true;
}

// What is read at the temporary name is the file the extraction made.
void TestEngine::swappedExtractionIsNotRead()
{
    QFETCH(bool, asLink);
    QTemporaryDir other;
    lzhw::write(other.filePath("a.lzh"), {{"a.bmp", fileBytes(makeBitmap(other.filePath("p.bmp"), Qt::green))}});
    QString extracted;
    QVERIFY(ExtractFromArchive(other.filePath("a.lzh"), "*.bmp", extracted));
    const QString temp = App().TempBitmap;
    // The file can be read before the swap, so the empty picture further down comes from the swap
    // alone.
    QVERIFY(!ReadWallpaperPicture(temp).isNull());
    const QString swapped = makeBitmap(other.filePath("swapped.bmp"), Qt::red);
    // QFile neither links nor renames onto an existing name, so the extracted file has to go
    // first.
    QVERIFY(QFile::remove(temp));
    QVERIFY(asLink ? QFile::link(swapped, temp) : QFile::rename(swapped, temp));
    // The swapped file is a valid bitmap, so it is refused for not being the extracted file, not
    // for its contents.
    QVERIFY(ReadWallpaperPicture(temp).isNull());
    QCOMPARE(SetDesktopWallpaper(temp, WallpaperAnnounce), DesktopResult::Refused);
    // The next extraction puts a file of ours there again.
    QVERIFY(ExtractFromArchive(other.filePath("a.lzh"), "*.bmp", extracted));
    QVERIFY(!QFileInfo(temp).isSymLink());
    // Green is the colour in the archive; red would mean that the swapped file was read.
    QCOMPARE(ReadWallpaperPicture(temp).pixelColor(0, 0), QColor(Qt::green));
}

// A file launch runs beside the normal instance: it leaves that instance's
// temporary file alone and removes its own.
void TestEngine::fileLaunchUsesItsOwnTemporaryFile()
{
    AppState& a = App();
    QTemporaryDir folder;
    a.TmpDir = folder.path();
    // Stands for the file of the instance already running, under the usual temporary name.
    const QByteArray running = fileBytes(makeBitmap(folder.filePath(TempBitmapName), Qt::darkBlue));
    QTemporaryDir src;
    lzhw::write(src.filePath("a.lzh"), {{"a.bmp", fileBytes(makeBitmap(src.filePath("p.bmp"), Qt::darkGreen))}});
    a.LaunchMode = SetFile;
    a.CommandFile = src.filePath("a.lzh");
    BoxAnswerer boxes;
    SetCommandLineWallpaper();
    QVERIFY(boxes.seen.isEmpty());
    const QFileInfo own(a.TempBitmap);
    QCOMPARE(own.absolutePath(), QDir(folder.path()).absolutePath());
    // The part after the hyphen keeps this name apart from the usual lx_tesk.tmp in the same
    // folder.
    QVERIFY2(QRegularExpression("^lx_tesk-.+\\.tmp$").match(own.fileName()).hasMatch(), qPrintable(own.fileName()));
    // TempBitmap still holds the name after the launch, but the file is gone.
    QVERIFY(!own.exists());
    QCOMPARE(fileBytes(folder.filePath(TempBitmapName)), running);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{TempBitmapName});
}

void TestEngine::archiveBombIsNeverWritten_data()
{
    // 1073741824 bytes, which still fits in the 32 bits of the size columns.
    constexpr quint32 GiB = 1u << 30;
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<quint32>("named");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("1 GiB picture") << QByteArray("big.bmp") << GiB << GiB;
    QTest::newRow("1 GiB sound") << QByteArray("big.wav") << GiB << GiB;
    // A check of the size in the header passes here, so the extraction itself has to stop at 1000
    // bytes.
    QTest::newRow("header names 1000 bytes of 1 GiB") << QByteArray("big.bmp") << 1000u << GiB;
}

// A small archive whose member is far larger than any picture or sound the
// program uses: refused from its header, or cut at the size its header
// gives; the change fails as for a member that cannot be extracted.
void TestEngine::archiveBombIsNeverWritten()
{
    QFETCH(QByteArray, member);
    QFETCH(quint32, named);
    QFETCH(quint32, stored);
    QTemporaryDir src;
    const QString bomb = src.filePath("bomb.lzh");
    QVERIFY(lzhw::writeSparse(bomb, member, named, stored));
    const bool sound = member.endsWith(".wav");
    AppState& a = App();
    QTemporaryDir folder;
    a.TmpDir = folder.path();
    BoxAnswerer boxes({QMessageBox::No});
    // The folder listing would not show data that was written and then deleted, so the bytes
    // written are counted across the whole change.
    const qint64 before = BytesWritten();
    QVERIFY(before >= 0);
    UseAlone(bomb, sound);
    const qint64 written = BytesWritten() - before;
    // The limit of 1048576 bytes leaves room for the other things the process writes and is about
    // a thousandth of the stored member.
    QVERIFY2(written < (1 << 20), qPrintable(QString::number(written)));
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString::fromLatin1(member) + QStringLiteral("(bomb.lzh) を開けません。\nリストから削除しますか？"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{});
}

void TestEngine::emptyWallpaperListStillPlaysSound()
{
    AppState& a = App();
    QFile wav(work.filePath("ding.wav"));
    wav.open(QIODevice::WriteOnly);
    wav.write(WaveBytes(Format{}, RampSamples(2205)));
    wav.close();
    setList(a.WavFiles, a.WavCount, a.WavIndex, {wav.fileName()});
    // With no pictures in the list the change clears this path and still goes on to the sound.
    a.CurrentWallpaper = "/old.bmp";
    BoxAnswerer boxes;
    ChangeWallpaper();
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(a.CurrentSound, wav.fileName());
    QVERIFY(a.CurrentWallpaper.isEmpty());
    // The selection is cleared once, with an empty name; the sound must not select anything.
    QCOMPARE(selectCalls, 1);
    QCOMPARE(selected, QString());
    // The list has one sound, so the next index wraps back to 0.
    QCOMPARE(a.WavIndex, 0);
}

void TestEngine::soundFailures_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("offer");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing wave, list") << "gone.wav" << true << "gone.wav を開けません。";
    QTest::newRow("missing wave, browser") << "gone.wav" << false << "gone.wav を開けません。";
    QTest::newRow("not a wave") << "text.wav" << true << "text.wav を開けません。";
    QTest::newRow("unreadable archive") << "broken.lzh" << true << "broken.lzh を開けません。";
    // An archive that can be read but holds no sound gets a text of its own. For pictures both
    // cases say that it cannot be opened.
    QTest::newRow("archive without wave")
        << "nowav.lzh" << true << "nowav.lzh 中にｻｳﾝﾄﾞﾌｧｲﾙが存在しません。";
    // The member is stored as dir\bad.wav, and the box shows it without its folder.
    QTest::newRow("member not a wave") << "badwav.lzh" << false << "bad.wav(badwav.lzh) を開けません。";
}

void TestEngine::soundFailures()
{
    QFETCH(QString, entry);
    QFETCH(bool, offer);
    QFETCH(QString, text);
    QFile t(work.filePath("text.wav"));
    t.open(QIODevice::WriteOnly);
    t.write("RIFF but not really");
    t.close();
    QFile broken(work.filePath("broken.lzh"));
    broken.open(QIODevice::WriteOnly);
    broken.write("junk");
    broken.close();
    lzhw::write(work.filePath("nowav.lzh"), {{"a.bmp", "BM"}});
    lzhw::write(work.filePath("badwav.lzh"), {{"dir\\bad.wav", "nope"}});
    AppState& a = App();
    // The second entry matters: a list of one is emptied whatever the name, so two are needed to
    // show that the right one goes.
    setList(a.WavFiles, a.WavCount, a.WavIndex, {work.filePath(entry), "/w/other.wav"});
    BoxAnswerer boxes({QMessageBox::Yes});
    PlaySoundEntry(work.filePath(entry), offer, false);
    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.title, QStringLiteral("Lumavex!"));
    if (offer) {
        QCOMPARE(box.text, text + QStringLiteral("\nリストから削除しますか？"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(a.WavCount, 1);
        QVERIFY(a.WavListDirty);
    } else {
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QStringList{"OK"});
        // Without the offer the box has just an OK button, and the list keeps both entries.
        QCOMPARE(a.WavCount, 2);
    }
}

// A driver that cannot open stands for a machine without any sound output.
void TestEngine::noSoundOutputIsToldOnce()
{
    // Sound from an earlier test is stopped first, so that the output is opened anew with the
    // driver set below.
    StopSound();
    ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
    AppState& a = App();
    const QString beep = work.filePath("beep.wav");
    QVERIFY(writeFile(beep, WaveBytes(Format{}, RampSamples(2205))));
    const QString pic = makeBitmap(work.filePath("pic.bmp"), Qt::darkYellow);
    setList(a.WavFiles, a.WavCount, a.WavIndex, {beep});
    setList(a.BmpFiles, a.BmpCount, a.BmpIndex, {pic});
    // Yes is ready three times, so if a box offered removal the beep would be gone and the counts
    // below would show it.
    BoxAnswerer boxes({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
    ChangeWallpaper();
    ChangeWallpaper();
    // Two changes, one message: the second change says nothing about the sound.
    QCOMPARE(boxes.seen.size(), 1);
    // A copy, not a reference, because the list of boxes grows further down and may move its
    // elements.
    const SeenBox box = boxes.seen[0];
    QCOMPARE(box.title, QStringLiteral("Lumavex!"));
    QCOMPARE(box.text, QStringLiteral("音声を出力できないため、サウンドを再生できません。\nサウンドリストは変更されません。"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QStringList{"OK"});
    // The changes went on; the sound stays in its list.
    QCOMPARE(a.CurrentWallpaper, pic);
    QCOMPARE(a.WavCount, 1);
    QVERIFY(!a.WavListDirty);
    // The preview asks for that very sound: told again.
    PlaySoundEntry(beep, true, true);
    QCOMPARE(boxes.seen.size(), 2);
    QCOMPARE(boxes.seen[1].text, box.text);
    QCOMPARE(a.WavCount, 1);
}

void TestEngine::commandLineFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing.bmp" << "missing.bmp を開けません。";
    QTest::newRow("directory") << "dir.bmp" << "dir.bmp を開けません。";
    // A file launch says that the archive cannot be opened and offers no removal, as the file
    // comes from the command line and not from a list.
    QTest::newRow("archive without bitmap") << "nobmp.lzh" << "nobmp.lzh を開けません。";
    QTest::newRow("member not a bitmap") << "badmember.lzh" << "bad.bmp(badmember.lzh) を開けません。";
}

void TestEngine::commandLineFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QDir(work.path()).mkpath("dir.bmp");
    lzhw::write(work.filePath("nobmp.lzh"), {{"readme.txt", "hello"}});
    lzhw::write(work.filePath("badmember.lzh"), {{"bad.bmp", "BM not really"}});
    App().CommandFile = work.filePath(file);
    // Set before the call, as in fileLaunchUsesItsOwnTemporaryFile, because a launch with a file
    // uses a temporary name of its own.
    App().LaunchMode = SetFile;
    BoxAnswerer boxes;
    QVERIFY(!SetCommandLineWallpaper()); // the launch's exit status 1
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
    QCOMPARE(boxes.seen[0].text, text);
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList{"OK"});
    QVERIFY(!QFile::exists(work.filePath(TempBitmapName)));
    // The pattern covers the usual temporary name and those a file launch makes, so a failed
    // launch leaves neither behind.
    QVERIFY(QDir(work.path()).entryList({"lx_tesk*"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
    QVERIFY(!BusyPointerShown());
}

void TestEngine::deleteTempFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("message");
    QTest::newRow("tmp") << "lx_wav.tmp" << true << "";
    QTest::newRow("upper TMP with blanks") << " X.TMP " << true << "";
    // A name that does not end in .tmp is refused with a message, so a wrong path cannot cost the
    // user a file.
    QTest::newRow("not a tmp") << "keep.bmp" << false << "keep.bmp を削除できません。";
    // A file that is already gone is no error and brings up no box.
    QTest::newRow("missing tmp") << "none.tmp" << true << "";
}

void TestEngine::deleteTempFile()
{
    QFETCH(QString, name);
    QFETCH(bool, deleted);
    QFETCH(QString, message);
    const QString path = work.filePath(name.trimmed());
    // The missing row is the one for which no file is made.
    if (!name.startsWith("none")) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
    }
    // Rows that expect a message pass the bare name, the others the full path with a blank at each
    // end.
    BoxAnswerer boxes;
    // Blanks around the whole path are trimmed.
    DeleteTempFile(message.isEmpty() ? u' ' + work.path() + u'/' + name.trimmed() + u' ' : name, 0);
    QCOMPARE(!QFile::exists(path), deleted);
    QCOMPARE(boxes.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.seen[0].text, message);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    }
    // The main window has to accept input after the call, with or without a message.
    QVERIFY(MainWindow()->isEnabled());
}

int main(int argc, char** argv)
{
    // Removed so that the desktop session the tests are started from does not influence them.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qputenv("SDL_AUDIODRIVER", "disk");
    // Declared before the application, so the folder is deleted after it and is there for the
    // sound output during the whole run.
    QTemporaryDir audio;
    qputenv("SDL_DISKAUDIOFILE", (audio.path() + "/out.raw").toUtf8());
    // The disk driver would otherwise wait between buffers as a real device does; with 0 it writes
    // without that pause.
    qputenv("SDL_DISKAUDIODELAY", "0");
    QApplication app(argc, argv);
    TestEngine t;
    // The result counts the failed tests, so the exit status is 0 only if none failed.
    return QTest::qExec(&t, argc, argv);
}

#include "test_engine.moc"
