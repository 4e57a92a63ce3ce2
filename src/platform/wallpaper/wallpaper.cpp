// Wallpaper setting: checks and decodes the file, then hands it to the
// backend of the running desktop.

#include "wallpaper.h"
#include "wallpaper_backend.h"

#include "atomicfile.h"
#include "desktopcall.h"
#include "inputfile.h"
#include "owndir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <unistd.h>

namespace {

// Largest decoded image accepted, at four bytes a pixel.
constexpr qint64 MaxImageBytes = qint64(256) << 20;
// The image reader takes its limit in megabytes: 268435456 bytes become 256.
constexpr int MaxImageMegabytes = int(MaxImageBytes >> 20);
// An uncompressed 32-bit bitmap is its pixels plus headers. With a lower file limit,
// CheckWallpaperFile would refuse pictures whose size TooLarge accepts.
static_assert(MaxPictureFileBytes > MaxImageBytes);

// Every read of a picture goes through a checked descriptor: a FIFO or a
// device never opens, and a name of ours only as the file we made.
bool OpenPicture(const QString& path, QFile& file)
{
    const int fd = OpenInputFile(path);
    if (fd < 0)
        return false;
    // Once opened this way, the QFile owns the descriptor and closes it. Only when opening fails
    // must it be closed by hand.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

bool TooLarge(QSize size)
{
    // Widened before multiplying: 40000 by 40000 pixels need 6400000000 bytes, too many for an
    // int. Exactly the limit, such as 8192 by 8192, still passes.
    return qint64(size.width()) * size.height() * 4 > MaxImageBytes;
}

// Qt's BMP reader leaves rows missing from a cut file black and reports
// success; an uncompressed bitmap must hold all the rows its header names.
// Asked of the descriptor the reader read, at its size now: the file may
// have been cut short since it was checked.
bool BmpComplete(QFile& file)
{
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return false;
    const QByteArray header = file.read(34);
    if (header.size() < 34)
        return false;
    const auto u16 = [&header](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    const auto u32 = [&header](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
    if (u32(14) < 40) // the old OS/2 header: left to the reader
        return true;
    const quint32 compression = u32(30);
    if (compression != 0 && compression != 3) // run-length data has no fixed size
        return true;
    const qint64 width = qint32(u32(18)), height = qint32(u32(22)), bits = u16(28);
    const qint64 rowBytes = (qAbs(width) * bits + 31) / 32 * 4;
    const qint64 offset = u32(10);
    // Divided, not multiplied: a forged header's rows times their size
    // does not fit in 64 bits.
    return fileSize >= offset && (rowBytes == 0 || qAbs(height) <= (fileSize - offset) / rowBytes);
}

// Returns the reader itself as a yes and null as a refusal. A size the format cannot tell
// beforehand passes, so DecodeWallpaper measures the decoded image again.
QImageReader* OpenReader(QImageReader& reader)
{
    reader.setAllocationLimit(MaxImageMegabytes);
    // The header's size first: a forged one must not reach the decoder.
    const QSize size = reader.size();
    return size.isValid() && TooLarge(size) ? nullptr : &reader;
}

} // namespace

bool PlainBitmap::open(const QString& path, qint64 fileSize)
{
    constexpr qint64 HeaderBytes = 54;
    uchar p[HeaderBytes];
    if (fileSize < HeaderBytes || !OpenPicture(path, file_) || file_.size() < fileSize
        || !readAt(0, p, HeaderBytes))
        return false;
    const auto u16 = [&p](int at) { return qFromLittleEndian<quint16>(p + at); };
    const auto u32 = [&p](int at) { return qFromLittleEndian<quint32>(p + at); };
    const qint64 width = qint32(u32(18)), rows = qint32(u32(22));
    const int bits = u16(28);
    if (p[0] != 'B' || p[1] != 'M' || u32(14) < 40 || u16(26) != 1 || u32(30) != 0
        || (bits != 24 && bits != 32) || width <= 0 || rows == 0)
        return false;
    const qint64 height = qAbs(rows);
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    const qint64 offset = u32(10);
    if (TooLarge(QSize(int(qMin<qint64>(width, 1 << 30)), int(qMin<qint64>(height, 1 << 30))))
        || offset < HeaderBytes || offset + rowBytes * height > fileSize)
        return false;
    offset_ = offset;
    width_ = width;
    height_ = height;
    rowBytes_ = rowBytes;
    step_ = bits / 8;
    // Rows are stored bottom-up unless the height is negative.
    bottomUp_ = rows > 0;
    return true;
}

// Read, never mapped: a mapped file cut short under us (saved again in
// place, a stick pulled) ends the process with SIGBUS at the next row.
bool PlainBitmap::readAt(qint64 at, uchar* out, qint64 bytes) const
{
    while (bytes > 0) {
        const ssize_t got = ::pread(file_.handle(), out, size_t(bytes), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        out += got;
        bytes -= got;
    }
    return true;
}

// A row is never wider in the file than as words, so it is read into out
// and widened in place from its end, where no byte still unread is touched.
bool PlainBitmap::convert(qint64 y, QRgb* out) const
{
    auto* bytes = reinterpret_cast<uchar*>(out);
    if (!readAt(offset_ + rowBytes_ * (bottomUp_ ? height_ - 1 - y : y), bytes, rowBytes_))
        return false;
    for (qint64 x = width_ - 1; x >= 0; --x) {
        const uchar* s = bytes + x * step_;
        out[x] = 0xff000000u | uint(s[2]) << 16 | uint(s[1]) << 8 | s[0];
    }
    return true;
}

PictureRows PlainBitmap::rows() const
{
    return { size(), false, [this](int y, QRgb* scratch) {
                return convert(y, scratch) ? static_cast<const QRgb*>(scratch) : nullptr;
            } };
}

QImage PlainBitmap::decode() const
{
    QImage image(size(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (qint64 y = 0; y < height_; ++y) {
        if (!convert(y, reinterpret_cast<QRgb*>(image.scanLine(int(y)))))
            return {};
    }
    return image;
}

std::optional<WallpaperFile> CheckWallpaperFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".lzh"), Qt::CaseInsensitive))
        return std::nullopt;
    QFile file;
    if (!OpenPicture(path, file))
        return std::nullopt;
    const qint64 bytes = file.size();
    if (bytes == 0 || bytes > MaxPictureFileBytes)
        return std::nullopt;
    QImageReader reader(&file);
    // This looks at the header only; damage in the pixel data shows when DecodeWallpaper reads
    // them.
    if (!OpenReader(reader) || !reader.canRead())
        return std::nullopt;
    // Format and size are recorded here, so that the later decoding works with what was checked.
    return WallpaperFile { QFileInfo(path).absoluteFilePath(), reader.format(), bytes };
}

namespace {

std::unique_ptr<WallpaperBackend> ChooseBackend()
{
    // Only sway sets SWAYSOCK; some sway users name another desktop in
    // XDG_CURRENT_DESKTOP for the sake of other programs.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return MakeSwayWallpaper();
    // The variable is a list, and the first entry with a known name wins: in "ubuntu:GNOME" the
    // first matches nothing and the second picks the GNOME flavour.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        // A part of the entry is enough, so "X-Cinnamon" matches too.
        const auto is = [&desktop](const char* name) { return desktop.contains(QLatin1String(name), Qt::CaseInsensitive); };
        if (is("cinnamon"))
            return MakeGSettingsWallpaper(GSettingsFlavour::Cinnamon);
        if (is("mate"))
            return MakeGSettingsWallpaper(GSettingsFlavour::Mate);
        if (is("xfce"))
            return MakeXfceWallpaper();
        if (is("kde") || is("plasma"))
            return MakeKdeWallpaper();
        if (is("lxqt"))
            return MakeLxqtWallpaper();
        if (is("sway"))
            return MakeSwayWallpaper();
        if (is("gnome") || is("unity") || is("budgie") || is("pantheon"))
            return MakeGSettingsWallpaper(GSettingsFlavour::Gnome);
    }
    return MakeX11Wallpaper();
}

WallpaperBackend& Backend()
{
    // Chosen at first use and kept: a later change of the environment has no effect.
    static const std::unique_ptr<WallpaperBackend> backend = ChooseBackend();
    return *backend;
}

const QString KeptPrefix = QStringLiteral("wallpaper-");

// The names NewKeptWallpaperName gives: nothing else there is ever deleted.
bool IsKeptName(const QString& name)
{
    // Must stay in step with KeptPrefix and the name built in NewKeptWallpaperName.
    // "wallpaper-1700000000000.png" matches, "wallpaper-old.png" does not and is left alone.
    static const QRegularExpression kept(QStringLiteral("^wallpaper-[0-9]+\\.[A-Za-z0-9]+$"));
    return kept.match(name).hasMatch();
}

QString PlacementFile(const QString& backend)
{
    const QString dir = OwnCacheDirectory();
    return dir.isEmpty() ? QString() : dir + QLatin1String("/placement-") + backend;
}

// "key=value" lines; the key never holds "=".
QList<QPair<QString, QString>> ReadPlacements(const QString& backend)
{
    QList<QPair<QString, QString>> found;
    QFile f(PlacementFile(backend));
    if (!f.open(QIODevice::ReadOnly))
        return found;
    for (const QString& line : QString::fromUtf8(f.read(64 * 1024)).split(u'\n', Qt::SkipEmptyParts)) {
        // The first "=" splits, so a value may hold more of them: "a=b=c" gives key "a" and value
        // "b=c". Lines without one, or with an empty key, are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            found.append({ line.left(eq), line.mid(eq + 1) });
    }
    return found;
}

} // namespace

QImage DecodeWallpaper(const WallpaperFile& file)
{
    if (file.format == "bmp") {
        PlainBitmap plain;
        QImage image = plain.open(file.path, file.bytes) ? plain.decode() : QImage();
        if (!image.isNull())
            return image;
    }
    QFile source;
    if (!OpenPicture(file.path, source))
        return {};
    // The allocation limit covers the image alone, not the decoder's own
    // memory nor its time.
    if (file.format == "jpeg" && (!JpegWithinBounds(source, MaxImageBytes) || !source.seek(0)))
        return {};
    QImageReader reader(&source, file.format);
    if (!OpenReader(reader))
        return {};
    QImage image = reader.read();
    if (image.isNull() || TooLarge(image.size()))
        return {};
    if (file.format == "bmp" && !BmpComplete(source))
        return {};
    return image;
}

QString NewKeptWallpaperName(const QByteArray& format)
{
    const QString own = OwnCacheDirectory();
    if (own.isEmpty())
        return {};
    const QDir dir(own);
    // A new name each time, so that the desktop sees a change and reloads.
    const QString suffix = format.isEmpty() ? QStringLiteral("bmp") : QString::fromLatin1(format);
    // If the name for this millisecond is taken, the number counts up until one is free. Nothing
    // is created here; CopyPicture does that and refuses a name that has been taken meanwhile.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString kept;
    do
        kept = dir.filePath(KeptPrefix + QString::number(stamp++) + u'.' + suffix);
    while (QFileInfo::exists(kept));
    return kept;
}

// Copied from the checked descriptor into a new file of ours.
bool CopyPicture(const QString& path, const QString& kept)
{
    QFile in;
    QFile out(kept);
    // The source is opened first, so a refused one leaves no empty file behind. Failing because
    // the target exists returns here, before the removal below could delete a file this call did
    // not make.
    if (!OpenPicture(path, in) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        ok = in.error() == QFileDevice::NoError && out.write(block) == block.size();
    }
    // Writes are buffered, so a full disk may show only at the flush or the close. Both are
    // checked before the copy counts, and a partial one is removed.
    ok = out.flush() && ok;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok)
        QFile::remove(kept);
    return ok;
}

QString KeptWallpaperCopy(const QString& path, const QByteArray& format)
{
    const QString kept = NewKeptWallpaperName(format);
    return !kept.isEmpty() && CopyPicture(path, kept) ? kept : QString();
}

QString KeptWallpaperPath(const WallpaperFile& file)
{
    // The desktop is not given a .tmp path. It gets a copy under a name of ours, with the
    // picture's format as its suffix. The result is empty when copying fails.
    if (!file.path.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
        return file.path;
    return KeptWallpaperCopy(file.path, file.format);
}

DesktopResult ShowByPath(const WallpaperFile& file, const std::function<DesktopResult(const QString&)>& hand,
    const std::function<bool(const QString&)>& needsCopy)
{
    if (DecodeWallpaper(file).isNull())
        return DesktopResult::Refused;
    QString path = KeptWallpaperPath(file);
    if (!path.isEmpty() && needsCopy && needsCopy(path))
        path = KeptWallpaperCopy(file.path, file.format);
    if (path.isEmpty())
        return DesktopResult::Refused;
    const DesktopResult result = hand(path);
    if (result == DesktopResult::Done)
        PruneKeptWallpapers(path);
    DropUnusedCopy(path, file.path, result);
    return result;
}

void DropUnusedCopy(const QString& kept, const QString& original, DesktopResult result)
{
    if (result == DesktopResult::Refused && !kept.isEmpty() && kept != original)
        QFile::remove(kept);
}

DesktopResult Combined(DesktopResult a, DesktopResult b)
{
    if (a == DesktopResult::NoAnswer || b == DesktopResult::NoAnswer)
        return DesktopResult::NoAnswer;
    return a == DesktopResult::Done ? b : a;
}

DesktopResult DoneIf(bool done)
{
    return done ? DesktopResult::Done : DesktopResult::Refused;
}

namespace {

// What the desktop took last: the lock screen is given the same file.
QString& HandedPath()
{
    static QString path;
    return path;
}

} // namespace

void PruneKeptWallpapers(const QString& inUse)
{
    HandedPath() = inUse;
    const QString own = OwnCacheDirectory();
    if (own.isEmpty())
        return;
    const QString keep = QFileInfo(inUse).absoluteFilePath();
    for (const QFileInfo& old : QDir(own).entryInfoList({ KeptPrefix + u'*' }, QDir::Files)) {
        if (IsKeptName(old.fileName()) && old.absoluteFilePath() != keep)
            QFile::remove(old.absoluteFilePath());
    }
}

QString KeptPlacement(const QString& backend, const QString& key)
{
    for (const auto& kv : ReadPlacements(backend))
        if (kv.first == key)
            return kv.second;
    return {};
}

// The whole file is read, changed and written again. Dropping the old entry first keeps one line
// per key, which lets KeptPlacement stop at the first match. Neither key nor value may contain a
// line break, as that would split the entry.
void KeepPlacement(const QString& backend, const QString& key, const QString& value)
{
    QList<QPair<QString, QString>> kept = ReadPlacements(backend);
    kept.removeIf([&key](const auto& kv) { return kv.first == key; });
    kept.append({ key, value });
    const QString file = PlacementFile(backend);
    if (file.isEmpty())
        return;
    QString text;
    for (const auto& kv : kept)
        text += kv.first + u'=' + kv.second + u'\n';
    ReplaceFileAtomically(file, text.toUtf8());
}

void ForgetPlacements(const QString& backend)
{
    QFile::remove(PlacementFile(backend));
}

// Centred counts as chosen only after another mode has been. Asked in turn with Centred, Tiled and
// Centred, a fresh folder answers false, true (leaving the marker file) and then true.
bool PlacementIsOurs(const QString& backend, WallpaperPlacement placement)
{
    const QString file = PlacementFile(backend);
    // Without a folder of ours nothing is remembered: only a chosen mode counts.
    if (file.isEmpty())
        return placement != WallpaperPlacement::Centred;
    // A file of its own: ForgetPlacements clears the kept ones at every change.
    const QString chosen = file + QLatin1String(".chosen");
    if (placement == WallpaperPlacement::Centred)
        return QFileInfo::exists(chosen);
    if (!QFileInfo::exists(chosen))
        ReplaceFileAtomically(chosen, "1\n");
    return true;
}

WallpaperPlacement PlacementFromNumber(int number)
{
    // The range test relies on Tiled being the last enumerator; a mode added after it would be
    // turned into Centred. Numbers outside, such as -1, give Centred too.
    return number >= 0 && number <= int(WallpaperPlacement::Tiled) ? WallpaperPlacement(number)
                                                                   : WallpaperPlacement::Centred;
}

DesktopResult SetDesktopWallpaper(const QString& path, int update, WallpaperPlacement placement)
{
    const DesktopCallRound round;
    if (path == NoWallpaperName)
        return Backend().clear(update);
    std::optional<WallpaperFile> file = CheckWallpaperFile(path);
    if (!file)
        return DesktopResult::Refused;
    file->placement = placement;
    return Backend().show(*file, update);
}

// Applies the same checks and limits as setting a wallpaper but leaves the desktop alone; a
// refused file gives a null image.
QImage ReadWallpaperPicture(const QString& path)
{
    const std::optional<WallpaperFile> file = CheckWallpaperFile(path);
    return file ? DecodeWallpaper(*file) : QImage();
}

bool LockScreenAvailable()
{
    return Backend().hasLockScreen();
}

DesktopResult SetLockScreenWallpaper(WallpaperPlacement placement)
{
    const DesktopCallRound round;
    if (HandedPath().isEmpty() || !Backend().hasLockScreen())
        return DesktopResult::Refused;
    return Backend().showOnLockScreen(HandedPath(), placement);
}

void RepaintDesktop()
{
    Backend().repaint();
}

bool RestoreForgottenWallpaper()
{
    const DesktopCallRound round;
    return Backend().restore();
}

void FollowScreenLayout()
{
    Backend().followLayout();
}

QString WallpaperBackendName()
{
    return Backend().name();
}
