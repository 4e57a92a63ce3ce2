// What a desktop that forgets its background was last shown, kept in the
// cache folder so that a new layout or a new session can draw it again.

#include "wallpaper_backend.h"

#include "atomicfile.h"
#include "inputfile.h"
#include "owndir.h"

#include <QFile>
#include <QUrl>

#include <unistd.h>

namespace {

QString ShownFile(const QString& backend)
{
    const QString dir = OwnCacheDirectory();
    return dir.isEmpty() ? QString() : dir + QLatin1String("/shown-") + backend;
}

} // namespace

QString KeepShownPicture(const QString& backend, const WallpaperFile& file)
{
    const QString record = ShownFile(backend);
    const QString path = record.isEmpty() ? QString() : KeptWallpaperPath(file);
    if (path.isEmpty())
        return {};
    // A name may hold a line break: it is stored encoded.
    const QByteArray text = "path=" + QUrl::toPercentEncoding(path) + "\nplacement="
        + QByteArray::number(int(file.placement)) + '\n';
    if (!ReplaceFileAtomically(record, text)) {
        if (path != file.path)
            QFile::remove(path);
        return {};
    }
    PruneKeptWallpapers(path);
    return path;
}

std::optional<WallpaperFile> LastShownPicture(const QString& backend)
{
    const QString record = ShownFile(backend);
    if (record.isEmpty())
        return std::nullopt;
    const int fd = OpenInputFile(record);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QString path;
    int placement = 0;
    for (const QByteArray& line : f.read(64 * 1024).split('\n')) {
        if (line.startsWith("path="))
            path = QUrl::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("placement="))
            placement = line.mid(10).toInt();
    }
    std::optional<WallpaperFile> file = path.isEmpty() ? std::nullopt : CheckWallpaperFile(path);
    if (file)
        file->placement = PlacementFromNumber(placement);
    return file;
}

void ForgetShownPicture(const QString& backend)
{
    const QString record = ShownFile(backend);
    if (!record.isEmpty())
        QFile::remove(record);
}
