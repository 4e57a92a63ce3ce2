#include "archive.h"

#include "appstate.h"
#include "hooks.h"
#include "inputfile.h"
#include "lzh.h"
#include "messages.h"
#include "owndir.h"
#include "sound.h"
#include "toolkit.h"
#include "wallpaper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <QTime>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdlib>

bool IsArchiveName(const QString& path)
{
    return TrimBlanks(path).right(4).toUpper() == QStringLiteral(".LZH");
}

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

void BytesToText(const QByteArray& bytes, QString& text)
{
    // Each character is whole when it reaches the decoder, so one decoder
    // serves the whole name.
    QStringDecoder cp932("CP932");
    const auto decode = [&cp932](const char* chars, qsizetype n) {
        return cp932.isValid() ? cp932.decode(QByteArrayView(chars, n))
                               : QString::fromLatin1(chars, n);
    };
    int lead = -1;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            break;
        if (lead >= 0) {
            const char pair[2] = {char(lead), c};
            text += decode(pair, 2);
            lead = -1;
        } else if (IsLeadByte(b)) {
            lead = b;
        } else {
            text += decode(&c, 1);
        }
    }
}

QString ExtractionDir()
{
    QString d = TrimBlanks(App().TmpDir);
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

bool WorkingDirectoryReady()
{
    const QString d = ExtractionDir();
    if (IsOwnCacheDirectory(d) ? !OwnCacheDirectory().isEmpty() : QFileInfo(d).isDir())
        return true;
    SetBusyPointer(false);
    ShowOk(msg::NoWorkDir.arg(TrimBlanks(App().TmpDir)) + msg::LineBreak + msg::ChooseWorkDir,
           MsgIcon::Exclamation);
    return false;
}

namespace {

bool IsTempName(const QString& trimmed)
{
    return trimmed.right(4).toUpper() == QStringLiteral(".TMP");
}

// Kept on the heap: it is read from an exit handler, after static objects
// may have gone.
QStringList& ExtractedFiles()
{
    static auto* files = new QStringList;
    return *files;
}

void RemoveExtractedFiles()
{
    for (const QString& f : std::as_const(ExtractedFiles()))
        QFile::remove(f);
    ExtractedFiles().clear();
}

// A plain bitmap after an archive entry clears TempBitmap, but its file
// is still there.
void NoteExtracted(const QString& temp)
{
    static const bool hooked = std::atexit(RemoveExtractedFiles) == 0;
    Q_UNUSED(hooked);
    if (!ExtractedFiles().contains(temp))
        ExtractedFiles() << temp;
}

// The member goes into a private folder of the working directory first, so
// that a file of the user's that happens to carry the member's name is never
// overwritten, moved or deleted. Then it is moved to the target as our own
// file: what another user planted there is never read.
bool extractTo(const QString& archive, const QString& member, const QString& dir,
               const QString& target, qint64 maxBytes)
{
    QTemporaryDir scratch(dir + QStringLiteral(".lumavex-XXXXXX"));
    if (!scratch.isValid())
        return false;
    if (!LzhExtractMember(archive, member, scratch.path(), maxBytes))
        return false;
    return PlaceOwnFile(scratch.path() + u'/' + member, target);
}

// A file launch runs beside the normal instance, which replaces and deletes
// its "lx_tesk.tmp" at any time: the launch takes a new name of its own,
// created here so that no one else holds it. Empty when none can be made.
QString FreshTempBitmap(const QString& dir)
{
    QTemporaryFile fresh(dir + QStringLiteral("lx_tesk-XXXXXX.tmp"));
    fresh.setAutoRemove(false);
    return fresh.open() ? fresh.fileName() : QString();
}

} // namespace

bool ExtractFromArchive(const QString& archive, const QString& pattern, QString& name)
{
    name.clear();
    LzhArchive lzh;
    if (!lzh.open(archive))
        return false;
    LzhMember m;
    const bool found = lzh.findFirst(pattern, m);
    lzh.close();
    if (!found)
        return true;
    QString decoded;
    BytesToText(m.rawName, decoded);
    const QString member = FileNameOf(decoded);
    const QString d = ExtractionDir();
    name = d + member;
    AppState& a = App();
    const bool bitmap = pattern.toUpper() == QStringLiteral("*.BMP");
    QString& temp = bitmap ? a.TempBitmap : a.TempSound;
    const bool fresh = bitmap && a.LaunchMode == SetFile;
    temp = fresh ? FreshTempBitmap(d) : d + (bitmap ? TempBitmapName : TempSoundName);
    if (temp.isEmpty())
        return true; // the caller's next step fails and reports
    ClaimOwnName(temp);
    NoteExtracted(temp);
    if (!fresh)
        DeleteTempFile(temp, 1);
    if (!member.isEmpty() && member != QStringLiteral(".") && member != QStringLiteral(".."))
        extractTo(archive, member, d, temp, bitmap ? MaxPictureFileBytes : MaxWaveFileBytes);
    return true;
}

void DeleteTempFile(const QString& path, int waitSeconds)
{
    const QString p = TrimBlanks(path);
    if (!IsTempName(p)) {
        if (!p.isEmpty())
            ShowOk(path + msg::CannotDelete, MsgIcon::Exclamation);
        return;
    }
    CallHook(Hooks().setMainWindowEnabled, false);
    // The wait starts at the time of day rounded to the whole second.
    const int ms = QTime::currentTime().msec();
    const qint64 offset = ms >= 500 ? 1000 - ms : -ms;
    const qint64 until = qint64(waitSeconds) * 1000 + offset;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < until) {
        CallHook(Hooks().processEvents);
        QThread::msleep(5);
    }
    QFile::remove(p);
    CallHook(Hooks().setMainWindowEnabled, true);
}

void DeleteTempFiles()
{
    const AppState& a = App();
    for (const QString& temp : {a.TempBitmap, a.TempSound}) {
        const QString p = TrimBlanks(temp);
        if (IsTempName(p))
            QFile::remove(p);
    }
    RemoveExtractedFiles();
}
