// The wallpaper setting against real parts: the X server named by $DISPLAY
// (its root pixmap read back pixel by pixel), a private Xvfb for two
// monitors, GSettings on its keyfile backend, xfconfd on a private session
// bus, a headless sway read back with grim, and pcmanfm-qt's desktop on a
// private Xvfb. Plasma cannot run here: a small stand-in for plasmashell's
// D-Bus interface records the script it is sent.

#include "e2e.h"
#include "lzh_writer.h"
#include "otheruser.h"
#include "privatebus.h"
#include "owndir.h"
#include "sway.h"
#include "testfiles.h"
#include "xvfb.h"
#include "wallpaper.h"
#include "wallpaper_backend.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include <poll.h>
#include <csignal>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Path of the helper program, fixed at build time through LX_BIN_DIR. Cases run it as a process of
// its own, so that they can give it a different environment and read its verdict from standard
// output. initTestCase fails early when it is not executable.
const QString Helper = QStringLiteral(LX_BIN_DIR "/tests/helper_setwall");

// Xlib's default handler ends the process on a protocol error. The cases ask on purpose about
// pixmaps that have been freed, so the error is swallowed here and the failure shows through the
// return value of the request instead, as in XServer::exists().
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The colour follows from the coordinates and the seed, so a picture shifted by one pixel or left
// over from another seed does not match. With seed 0 the pixel (10, 4) is red 70, green 20, blue
// 14. The mask keeps a channel in range: at x = 40 red is 280 & 255 = 24.
QImage Pattern(QSize size, int seed = 0)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + seed) & 255, (y * 5) & 255, (x + y + 3 * seed) & 255);
    }
    return image;
}

// The format is named because the suffix cannot tell it: several cases save a bitmap as
// lx_tesk.tmp. A failed write aborts the whole run, since a later comparison would mean nothing
// without the file. The path is handed back so that the call can initialise the caller's variable.
QString SaveBmp(const QString& path, const QImage& image)
{
    if (!image.save(path, "BMP"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What the desktop must look like: black, the image centred at its own size
// on each monitor and cut at the monitor's edges.
QImage ExpectedDesktop(QSize screen, const QList<QRect>& monitors, const QImage& image)
{
    QImage desktop(screen, QImage::Format_RGB32);
    // Black first: whatever lies outside the monitors, or beside a picture smaller than its
    // monitor, is not written again below.
    desktop.fill(qRgb(0, 0, 0));
    for (const QRect& m : monitors) {
        // Negative when the picture is larger than the monitor; integer division then drops the
        // half towards zero. A picture 601 wide on a monitor 500 wide gives dx = -101 / 2 = -50,
        // so the monitor's first column shows column 50 of the picture.
        const int dx = (m.width() - image.width()) / 2, dy = (m.height() - image.height()) / 2;
        // QRect::bottom() and right() name the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = m.top(); y <= m.bottom(); ++y) {
            for (int x = m.left(); x <= m.right(); ++x) {
                // The same pixel seen from the picture's own top left corner. The rect test after
                // it does both jobs, the margin around a small picture and the cut of a large one.
                const QPoint from(x - m.x() - dx, y - m.y() - dy);
                if (image.rect().contains(from))
                    desktop.setPixel(x, y, image.pixel(from));
            }
        }
    }
    return desktop;
}

// The first differing pixel, for a readable failure.
QString FirstDifference(const QImage& got, const QImage& want)
{
    // Sizes first, because the loops below read both pictures by the coordinates of the wanted
    // one. A null picture, which XServer::wallpaper() gives when nothing is published, is reported
    // here as 0x0.
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(got.width()).arg(got.height()).arg(want.width()).arg(want.height());
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            // The top byte is masked away on both sides: it holds no colour in this format and
            // must not count as a difference.
            if ((got.pixel(x, y) & 0xffffff) != (want.pixel(x, y) & 0xffffff))
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x).arg(y).arg(got.pixel(x, y) & 0xffffff, 6, 16).arg(want.pixel(x, y) & 0xffffff, 6, 16);
        }
    }
    // An empty text means equal. Callers compare the result with QString(), so that on a mismatch
    // the test log shows the place and the two colours and not just "false".
    return {};
}

// A connection of the test's own to an X server.
class XServer {
public:
    // An empty name becomes a null pointer, for which XOpenDisplay takes $DISPLAY. A private
    // server that failed to start has an empty name too, so its name has to be checked before
    // anything is changed through the connection. When the open fails, get() returns null, and the
    // other members need an open display.
    explicit XServer(const QByteArray& name = {})
        : display_(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()))
    {
    }
    ~XServer()
    {
        // XCloseDisplay must not be handed a null display, which is what a failed open leaves
        // behind.
        if (display_)
            XCloseDisplay(display_);
    }
    // The object owns the connection; a copy would close the same display a second time.
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    QSize size() const { return { DisplayWidth(display_, 0), DisplayHeight(display_, 0) }; }

    // None when the atom is not set on the root window.
    Pixmap atom(const char* name) const
    {
        // False means that the atom is created if no client has used the name yet, so the lookup
        // below has a valid atom either way and an unset property is told by its type and count.
        const Atom atom = XInternAtom(display_, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Pixmap pixmap = None;
        // One unit is asked for, and it counts only when it has the type PIXMAP and really came.
        // Xlib hands 32-bit property data back as an array of long, which is why it can be read
        // through a pointer to Pixmap, itself an unsigned long.
        if (XGetWindowProperty(display_, root(), atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data)
                == Success
            && type == XA_PIXMAP && count == 1)
            pixmap = *reinterpret_cast<Pixmap*>(data);
        // Xlib may return a buffer although the type or the count did not fit, so it is freed
        // outside the check above.
        if (data)
            XFree(data);
        return pixmap;
    }

    // Asks the server for the geometry of the id; the status is zero when it names no drawable.
    // The BadDrawable error that goes with it must find IgnoreXError installed, or the question
    // itself would end the test program.
    bool exists(Pixmap pixmap) const
    {
        Window root = None;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        const Status found = XGetGeometry(display_, pixmap, &root, &x, &y, &width, &height, &border, &depth);
        XSync(display_, False);
        return found != 0;
    }

    QImage pixels(Pixmap pixmap) const
    {
        const QSize screen = size();
        // The area asked for is the size of the screen, so the drawable has to be at least that
        // large. For a smaller or vanished pixmap the server answers with an error, no image comes
        // back and the caller gets a null picture.
        XImage* image = XGetImage(display_, pixmap, 0, 0, unsigned(screen.width()), unsigned(screen.height()), AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage copy(screen, QImage::Format_RGB32);
        for (int y = 0; y < screen.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            // The X pixel value is taken as 0xRRGGBB without looking at the visual's masks, which
            // fits a 24-bit TrueColor screen. The top byte is set by hand because XGetPixel leaves
            // it out of the colour.
            for (int x = 0; x < screen.width(); ++x)
                line[x] = 0xff000000u | QRgb(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return copy;
    }

    // The root window's own pixels where no window covers them; null when one does.
    QImage rootPixels(const QRect& rect) const
    {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        // Looking at the root's direct children is enough, as windows further down are clipped to
        // them. Unmapped ones are passed over because they hide nothing.
        bool covered = false;
        if (XQueryTree(display_, root(), &rootReturn, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a {};
                // A window's position in X is that of its outer border corner and its width leaves
                // the border out, so the border is added twice to get the area it hides.
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                    covered = covered || rect.intersects(QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width));
            }
            XFree(children);
        }
        // Reading the root window would return the pixels of windows in front of it as well. A
        // null picture tells the caller that the area cannot be judged, which
        // x11RepaintShowsWallpaperAgain turns into a skip.
        return covered ? QImage() : pixels(root()).copy(rect);
    }

    // Reads the pixmap published on the root window, not the screen, so windows in front make no
    // difference. With no such property the result is null, which FirstDifference reports as a
    // size and ColoursAt as "none".
    QImage wallpaper() const
    {
        const Pixmap pixmap = atom("_XROOTPMAP_ID");
        return pixmap == None ? QImage() : pixels(pixmap);
    }

private:
    // Owned by this object; null after a failed open.
    Display* display_;
};

// The monitors of a private server's one screen, as `xrandr --setmonitor`
// defines them; true when the server then reports exactly those.
bool SetMonitors(const XServer& server, const QList<QRect>& monitors)
{
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(server.get(), server.root());
    // The first monitor has to claim an output, so a server without one cannot be given a layout.
    // The resources are freed on this way out too, when they came at all.
    if (!resources || resources->noutput < 1) {
        if (resources)
            XRRFreeScreenResources(resources);
        return false;
    }
    RROutput output = resources->outputs[0];
    for (int i = 0; i < monitors.size(); ++i) {
        XRRMonitorInfo info {};
        // The names follow the order of the list, LX-0, LX-1 and so on.
        // x11PictureFollowsLayoutChange relies on them when it deletes LX-1. Setting a name that
        // already exists replaces that monitor, so the same layout can be set again on a running
        // server.
        info.name = XInternAtom(server.get(), qPrintable(QStringLiteral("LX-%1").arg(i)), False);
        info.x = monitors[i].x(), info.y = monitors[i].y();
        info.width = monitors[i].width(), info.height = monitors[i].height();
        // The output can be named by one monitor only.
        info.noutput = i == 0 ? 1 : 0;
        info.outputs = i == 0 ? &output : nullptr;
        XRRSetMonitor(server.get(), server.root(), &info);
    }
    XRRFreeScreenResources(resources);
    int count = 0;
    // Reading the monitors back waits for the server's answer, so the requests sent above have
    // been carried out by the time the comparison is made.
    XRRMonitorInfo* found = XRRGetMonitors(server.get(), server.root(), True, &count);
    QList<QRect> got;
    for (int i = 0; i < count; ++i)
        got << QRect(found[i].x, found[i].y, found[i].width, found[i].height);
    XRRFreeMonitors(found);
    // The server lists monitors in an order of its own, so they are sorted by x and then by y. The
    // caller's list must be in that order as well, or the comparison below fails for a layout that
    // is in fact right.
    std::sort(got.begin(), got.end(), [](const QRect& a, const QRect& b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    return got == monitors;
}

// Nine cells of colours far apart from each other and from black, so that a
// smoothly scaled picture keeps each cell's colour away from its edges.
const QRgb CellColours[9] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(0, 255, 255),
    qRgb(255, 0, 255), qRgb(255, 255, 255), qRgb(255, 128, 0), qRgb(128, 0, 255) };

// Splits the picture into thirds both ways and numbers the cells row by row. In a 240x150 picture
// the point (100, 60) gives column 300 / 240 = 1 and row 180 / 150 = 1, so cell 4. The point must
// lie inside the picture: x equal to the width would give column 3, which belongs to the next row
// or lies past the table.
QRgb CellAt(QSize picture, QPointF at)
{
    const int column = int(at.x()) * 3 / picture.width(), row = int(at.y()) * 3 / picture.height();
    return CellColours[row * 3 + column];
}

// Painted through CellAt, the function that later supplies the expected colours, so that the
// picture and the expectation cannot drift apart.
QImage Grid(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, CellAt(size, QPointF(x, y)));
    return image;
}

// Where a monitor's pixel comes from under each placement, and at what scale:
// the test's own model of the five rules. No point: the background.
struct Source {
    // In picture coordinates, with fractions, since a scaled pixel rarely falls on a whole one.
    std::optional<QPointF> at;
    // Screen pixels per picture pixel; 1 means that no scaling takes place and the colour must
    // come through unfiltered.
    double scale = 1;
};

// Works backwards, from a pixel of the monitor to the point of the picture that lands there. Only
// a few sample points need an answer, so no expected desktop has to be drawn with a scaling filter
// that might differ from the one under test.
Source SourceOf(WallpaperPlacement mode, QSize picture, const QRect& monitor, QPoint p)
{
    // Placement starts anew at each monitor's own top left corner; p itself is in screen
    // coordinates.
    const QPointF local = p - monitor.topLeft();
    const double iw = picture.width(), ih = picture.height(), mw = monitor.width(), mh = monitor.height();
    Source source;
    QPointF at;
    switch (mode) {
    case WallpaperPlacement::Centred:
        // Divided as integers, as in ExpectedDesktop, because a centred picture is put at whole
        // pixels. A 240x150 picture on a 500x800 monitor starts at (130, 325).
        at = local - QPointF((monitor.width() - picture.width()) / 2, (monitor.height() - picture.height()) / 2);
        break;
    case WallpaperPlacement::Tiled:
        // The tiles start at the monitor's corner, not the screen's. With a picture 240 wide,
        // column 497 of the monitor shows column 497 - 2 * 240 = 17. A tiled point has a source in
        // every case, so no background is expected.
        at = QPointF(int(local.x()) % picture.width(), int(local.y()) % picture.height());
        break;
    case WallpaperPlacement::Stretch:
        at = QPointF(local.x() * iw / mw, local.y() * ih / mh);
        // The axes have factors of their own here. The smaller one is noted, since it asks for the
        // wider margin in ClearOfCellEdges.
        source.scale = std::min(mw / iw, mh / ih);
        break;
    case WallpaperPlacement::Fit:
    case WallpaperPlacement::Fill: {
        // Fit takes the smaller factor so that the whole picture shows, fill the larger so that no
        // background does. For 240x150 on 500x800 the factors are 2.08 and 5.33: fit leaves bars
        // above and below, fill cuts the sides.
        const double s = mode == WallpaperPlacement::Fit ? std::min(mw / iw, mh / ih) : std::max(mw / iw, mh / ih);
        // The offset is negative where fill overhangs the monitor. In the same example the filled
        // picture is 1280 wide, the offset is (500 - 1280) / 2 = -390, and the monitor's column 0
        // shows picture column 390 / 5.33, about 73.
        at = (local - QPointF((mw - iw * s) / 2, (mh - ih * s) / 2)) / s;
        source.scale = s;
        break;
    }
    }
    // The far edges are excluded, as a point there would give CellAt a fourth column or row. A
    // point outside leaves the source empty, which callers read as black.
    if (at.x() >= 0 && at.y() >= 0 && at.x() < iw && at.y() < ih)
        source.at = at;
    return source;
}

// A scaled point must lie well inside its cell: its colour is then the
// cell's whatever the filter.
bool ClearOfCellEdges(QSize picture, const Source& source)
{
    // Background and unscaled points pass at once: no filter mixes neighbouring pixels there, so
    // the colour is exact right up to a cell's edge.
    if (!source.at || source.scale == 1)
        return true;
    // In picture pixels. An enlarged picture keeps 2.5, while a shrunk one needs more, because one
    // screen pixel then mixes several of the picture's: at a scale of one third the margin is 2.5
    // * 3 = 7.5.
    const double margin = 2.5 * std::max(1.0, 1.0 / source.scale);
    // The two inner edges in each direction, at one third and two thirds. The picture's outer
    // edges are not looked at.
    for (int i = 1; i < 3; ++i) {
        if (std::abs(source.at->x() - picture.width() * i / 3.0) < margin
            || std::abs(source.at->y() - picture.height() * i / 3.0) < margin)
            return false;
    }
    return true;
}

// Three steps per channel allow for rounding in a scaling filter. Two cells differ by at least 127
// in some channel, orange and yellow for instance, so the tolerance cannot take one cell for
// another.
bool NearColour(QRgb got, QRgb want)
{
    return std::abs(qRed(got) - qRed(want)) <= 3 && std::abs(qGreen(got) - qGreen(want)) <= 3
        && std::abs(qBlue(got) - qBlue(want)) <= 3;
}

// The corners, the centre and the points a fifth in from each edge.
QList<QPoint> SamplePoints(const QRect& m)
{
    // Two pixels in from each edge, as right() and bottom() are already the last ones inside. A
    // monitor at x = 500 and 780 wide gives 502 and 1277. Points this near the edge notice a
    // placement made for the whole screen instead of the monitor.
    const int l = m.left() + 2, r = m.right() - 2, t = m.top() + 2, b = m.bottom() - 2;
    const int cx = m.x() + m.width() / 2, cy = m.y() + m.height() / 2;
    return { { l, t }, { r, t }, { l, b }, { r, b }, { cx, cy }, { m.x() + m.width() / 5, cy },
        { m.x() + m.width() * 4 / 5, cy }, { cx, m.y() + m.height() / 5 }, { cx, m.y() + m.height() * 4 / 5 } };
}

// The helper's arguments for a picture shown with a placement.
QStringList SetWith(const QString& path, WallpaperPlacement placement)
{
    // The placement travels as its enum number in text, after the flag. Cases that leave this last
    // argument out test what happens when no placement is named.
    return { QStringLiteral("set"), path, QString::number(WallpaperStore), QString::number(int(placement)) };
}

// Source of the rows for the placement cases; the text becomes the name of the row. The tables of
// native values further down are indexed by the enum's number and not by the position in this
// list, so they have to follow the order of the enumerators.
const std::pair<const char*, WallpaperPlacement> Placements[] = { { "centred", WallpaperPlacement::Centred },
    { "fit", WallpaperPlacement::Fit }, { "fill", WallpaperPlacement::Fill },
    { "stretch", WallpaperPlacement::Stretch }, { "tiled", WallpaperPlacement::Tiled } };
// Smaller than every monitor, and larger than the whole screen.
const std::pair<const char*, QSize> PlacedPictures[] = { { "smaller", QSize(240, 150) }, { "larger", QSize(1500, 960) } };

// What a run of the helper told. The usual output is two words such as "1 x11", success and
// backend. The "retain" command prints a pixmap's id instead, so its callers read output and leave
// the other two fields aside.
struct HelperResult {
    bool done = false;
    QString backend;
    QString output;
};

// Runs the helper to its end with the given environment and takes its answer apart. Success needs
// three things together: a normal exit, exit code 0 and "1" as the first word.
HelperResult RunHelper(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(Helper, arguments);
    // Run the event loop meanwhile: the Plasma stand-in answers from it.
    QSignalSpy finished(&helper, &QProcess::finished);
    // A helper that hangs is killed after a minute. Its exit then counts as a crash, so done stays
    // false and the calling case fails instead of waiting for ever.
    if (!finished.wait(60000)) {
        helper.kill();
        helper.waitForFinished();
    }
    HelperResult result;
    result.output = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    // value() gives an empty string for a word that is not there, so empty output ends as not done
    // with an empty backend name.
    const QStringList words = result.output.split(u' ');
    result.done = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0 && words.value(0) == u"1";
    result.backend = words.value(1);
    return result;
}

// A header with the given width and height in front of 4096 bytes of pixels, however large a
// picture it claims. A reader that believes the header would reserve memory for rows the file does
// not have.
QByteArray ForgedBmpHeader(qint32 width, qint32 height)
{
    // Zeros throughout, so the header fields that are not filled in below are 0.
    QByteArray bmp(54, '\0');
    auto put16 = [&bmp](int at, quint16 v) { qToLittleEndian(v, bmp.data() + at); };
    auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The size written in the header agrees with the real length, 54 + 4096 = 4150 bytes. The
    // picture's dimensions are thus the only thing in the file that does not add up.
    put32(2, 54 + 4096);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, 24);
    return bmp + QByteArray(4096, '\x40');
}

// Stands in for plasmashell's scripting interface.
class PlasmaShellDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    // One entry for each call, in the order of arrival, so a case can tell the script of a change
    // from that of the removal after it.
    QStringList scripts;
public slots:
    // Reached over D-Bus because the object is registered with ExportAllSlots. A call is answered
    // while this process runs its event loop, which RunHelper does during its wait.
    void evaluateScript(const QString& script) { scripts << script; }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the one named like it. The cases share one temporary folder, so the
// settings written by one are still there for the next; a case therefore sets or reads the values
// it starts from.
class TestWallpaper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void plainBitmapsDecodeAsTheReaderDoes_data();
    void plainBitmapsDecodeAsTheReaderDoes();
    void plainBitmapCutShortFails_data();
    void plainBitmapCutShortFails();
    void jpegDecodeIsBounded_data();
    void jpegDecodeIsBounded();
    void backendFromDesktopName_data();
    void backendFromDesktopName();

    void x11CentresImage_data();
    void x11CentresImage();
    void x11ReadsOtherFormatsWithoutApplication_data();
    void x11ReadsOtherFormatsWithoutApplication();
    void x11CentresOnEachMonitor();
    void enlargedBandsJoinSmoothly_data();
    void enlargedBandsJoinSmoothly();
    void x11PlacesOnEachMonitor_data();
    void x11PlacesOnEachMonitor();
    void x11PublishesAtoms();
    void x11FreesPreviousSetterWhenAtomsAgree();
    void x11KeepsOtherPixmapWhenAtomsDisagree();
    void x11StaleAtomsKillNoOtherClient();
    void x11PixmapOutlivesSetter();
    void x11NoneRemovesAtoms();
    void x11RepaintShowsWallpaperAgain();
    void x11RefusesBadInput_data();
    void x11RefusesBadInput();
    void x11WithoutDisplayFails();
    void x11PictureCutShortDuringChangeFails_data();
    void x11PictureCutShortDuringChangeFails();
    void x11PictureFollowsLayoutChange();
    void x11NewSessionGetsLastPictureBack_data();
    void x11NewSessionGetsLastPictureBack();

    void gnomeSetsBothUris_data();
    void gnomeSetsBothUris();
    void gnomeNoneHidesPicture();
    void gnomeRemovalKeepsOwnPlacement_data();
    void gnomeRemovalKeepsOwnPlacement();
    void gnomeRefusalLeavesSettings();
    void gnomeKeepsCopyOfTemporaryFile();
    void cacheFolderMustBeOurOwn_data();
    void cacheFolderMustBeOurOwn();
    void sharedCacheFolderLeavesVictimAlone_data();
    void sharedCacheFolderLeavesVictimAlone();
    void onlyKeptCopiesArePruned();
    void otherGsettingsDesktops_data();
    void otherGsettingsDesktops();
    void missingSchemaFailsCleanly_data();
    void missingSchemaFailsCleanly();
    void gsettingsNativePlacement_data();
    void gsettingsNativePlacement();

    void xfceSetsEveryBackdrop();
    void xfceNoneHidesPicture();
    void xfceRemovalKeepsOwnStyles();
    void xfceNativePlacement_data();
    void xfceNativePlacement();
    void kdeSendsDesktopScript();
    void kdeSendsFillMode_data();
    void kdeSendsFillMode();

    void swayCentresPicture_data();
    void swayCentresPicture();
    void swayKeepsCopyOfTemporaryFile();
    void swayNoneShowsBackground();
    void swayPlacesOnEachOutput_data();
    void swayPlacesOnEachOutput();
    void lxqtRunningDesktopShowsPicture();
    void lxqtSettingsFileWithoutDesktop();
    void lxqtSettingsFileGetsMode_data();
    void lxqtSettingsFileGetsMode();
    void lxqtUnreadableSettingsFileLeftAlone_data();
    void lxqtUnreadableSettingsFileLeftAlone();

private:
    QProcessEnvironment gsettingsEnv(const QString& desktop) const;
    QString gsettings(const QString& key, const QString& schema = QStringLiteral("org.gnome.desktop.background")) const;
    void gsettingsSet(const QString& key, const QString& value,
        const QString& schema = QStringLiteral("org.gnome.desktop.background")) const;
    bool startPrivateBus();
    QString xfconf(const QString& property) const;
    bool xfconfSet(const QString& property, const QString& type, const QString& value) const;
    QProcessEnvironment busEnv(const QString& desktop) const;
    bool startSway();
    QProcessEnvironment swayEnv() const;

    QByteArray serverWith(const QList<QRect>& monitors);

    // Has to stay above sway_, whose initialiser takes its path: members are constructed in the
    // order of their declaration. The folder then also outlives the session that uses it.
    QTemporaryDir tmp_;
    // The connection to $DISPLAY, opened in initTestCase because the server has to be checked
    // before a case relies on it.
    std::unique_ptr<XServer> x_;
    // Keyed by a text serverWith makes from the rectangles. The servers stay up until the test
    // object goes, so the rows that share a layout do not each start one.
    std::map<QString, std::unique_ptr<PrivateXvfb>> layouts_; // one server per monitor layout
    // A 300x200 bitmap made once in initTestCase. Many cases set it and compare its path, so none
    // may change or remove it.
    QString smallBmp_;
    PrivateBus bus_;
    HeadlessSway sway_{tmp_.path()};
};

void TestWallpaper::initTestCase()
{
    // The in-process cases use the plain X11 backend, chosen at first use.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // A sway socket decides the backend even against a desktop name, as the rows of
    // backendFromDesktopName show, so one inherited from the developer's session would spoil the
    // cases that run in this process.
    qunsetenv("SWAYSOCK");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server in $DISPLAY");
    x_ = std::make_unique<XServer>();
    QVERIFY2(x_->get(), "cannot open $DISPLAY");
    // The handler belongs to the process, not to a connection, so this one call also covers the
    // connections to private servers opened later.
    XSetErrorHandler(IgnoreXError);
    QVERIFY(QFileInfo(Helper).isExecutable());
    QVERIFY(tmp_.isValid());
    smallBmp_ = SaveBmp(tmp_.filePath(QStringLiteral("small.bmp")), Pattern({ 300, 200 }));
    // This call is the first use that fixes the backend for the process, made while both variables
    // are unset.
    QCOMPARE(WallpaperBackendName(), QStringLiteral("x11"));
}

// The two sessions are stopped by hand while the temporary folder still exists. The private X
// servers go with the members of the test object.
void TestWallpaper::cleanupTestCase()
{
    sway_.stop();
    bus_.stop();
}

// An empty socket column means that SWAYSOCK is not set at all. The rows cover a list separated by
// colons, names in lower case, a known name after an unknown one, and the rule that a sway socket
// beats the desktop's name.
void TestWallpaper::backendFromDesktopName_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("swaySocket");
    QTest::addColumn<QString>("backend");
    QTest::newRow("unset") << "" << "" << "x11";
    QTest::newRow("unknown") << "LXDE" << "" << "x11";
    QTest::newRow("gnome") << "GNOME" << "" << "gnome";
    QTest::newRow("ubuntu") << "ubuntu:GNOME" << "" << "gnome";
    QTest::newRow("budgie") << "Budgie:GNOME" << "" << "gnome";
    QTest::newRow("pantheon") << "Pantheon" << "" << "gnome";
    QTest::newRow("unity") << "Unity:Unity7:ubuntu" << "" << "gnome";
    QTest::newRow("cinnamon") << "X-Cinnamon" << "" << "cinnamon";
    QTest::newRow("mate") << "MATE" << "" << "mate";
    QTest::newRow("xfce lower case, second") << "foo:xfce" << "" << "xfce";
    QTest::newRow("kde") << "KDE" << "" << "kde";
    // Both names are known, so this row fails if the list is searched by backend instead of from
    // left to right.
    QTest::newRow("first known wins") << "XFCE:GNOME" << "" << "xfce";
    QTest::newRow("lxqt") << "LXQt" << "" << "lxqt";
    QTest::newRow("sway by name") << "sway" << "" << "sway";
    QTest::newRow("sway by its socket alone") << "" << "/run/user/1000/sway-ipc.sock" << "sway";
    QTest::newRow("sway socket, another name") << "GNOME" << "/run/user/1000/sway-ipc.sock" << "sway";
}

void TestWallpaper::backendFromDesktopName()
{
    QFETCH(QString, desktop);
    QFETCH(QString, swaySocket);
    QFETCH(QString, backend);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The "unset" row passes the variable with an empty value, while the socket below is really
    // removed when the row names none.
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    env.remove(QStringLiteral("SWAYSOCK"));
    if (!swaySocket.isEmpty())
        env.insert(QStringLiteral("SWAYSOCK"), swaySocket);
    QProcess helper;
    helper.setProcessEnvironment(env);
    // A new process for each row, because the backend is chosen once per process and this one has
    // already chosen x11.
    helper.start(Helper, { QStringLiteral("name") });
    QVERIFY(helper.waitForFinished());
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), backend);
}

void TestWallpaper::x11CentresImage_data()
{
    // Sizes are derived from the real screen, so the rows for "same size" and "larger" mean the
    // same on whatever server $DISPLAY names.
    const QSize screen = x_->size();
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("flag");
    QTest::newRow("smaller, odd margins") << QSize(301, 199) << int(WallpaperStore);
    QTest::newRow("screen size") << screen << int(WallpaperAnnounce);
    QTest::newRow("larger, cut on all sides") << screen + QSize(101, 51) << int(WallpaperStore);
    // Mixed signs: 20 columns are cut on each side while black bands remain above and below.
    QTest::newRow("wider, shorter") << QSize(screen.width() + 40, screen.height() / 2) << int(WallpaperStore);
}

void TestWallpaper::x11CentresImage()
{
    QFETCH(QSize, size);
    QFETCH(int, flag);
    // The width as seed makes the rows' pictures differ, so the pixmap left by the row before
    // cannot pass for the new one.
    const QImage image = Pattern(size, size.width());
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("centre.bmp")), image);
    QCOMPARE(SetDesktopWallpaper(path, flag), DesktopResult::Done);
    // The whole screen stands for a single monitor here. Cases with several monitors run on
    // private servers, where the layout can be set.
    const QImage want = ExpectedDesktop(x_->size(), { QRect(QPoint(), x_->size()) }, image);
    QCOMPARE(FirstDifference(x_->wallpaper(), want), QString());
}

void TestWallpaper::x11ReadsOtherFormatsWithoutApplication_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "png";
    QTest::newRow("jpeg, a plugin") << "jpg";
}

void TestWallpaper::x11ReadsOtherFormatsWithoutApplication()
{
    // The helper starts no application object, as a one-shot launch does.
    QFETCH(QString, format);
    const QImage image = Pattern({ 40, 30 });
    const QString path = tmp_.filePath(QStringLiteral("other.") + format);
    // A null format lets the suffix decide, which is how the same line writes both PNG and JPEG.
    QVERIFY(image.save(path, nullptr, 100));
    QCOMPARE(RunHelper({ QStringLiteral("set"), path }).output, QStringLiteral("1 x11"));
    // The expectation is read back from the file and not taken from the pattern, since a JPEG
    // changes the pixels even at quality 100.
    const QImage want = ExpectedDesktop(x_->size(), { QRect(QPoint(), x_->size()) }, QImage(path));
    QCOMPARE(FirstDifference(x_->wallpaper(), want), QString());
}

void TestWallpaper::x11CentresOnEachMonitor()
{
    // A private server, so that its monitor layout can change freely.
    const PrivateXvfb xvfb(QStringLiteral("1280x800x24"));
    // Checked before use, because an empty name would make XServer open $DISPLAY and the monitors
    // set below would land on the wrong server.
    const QByteArray name = xvfb.name();
    QVERIFY(!name.isEmpty());
    const XServer server(name);
    QVERIFY(server.get());

    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(server.get(), server.root());
    QVERIFY(resources && resources->noutput > 0);
    RROutput output = resources->outputs[0];
    const QList<QRect> monitors = { QRect(0, 0, 500, 800), QRect(500, 0, 780, 800) };
    XRRMonitorInfo left {}, right {};
    left.name = XInternAtom(server.get(), "LEFT", False);
    // The left monitor claims the server's output. The right one below names none and keeps the
    // zeros of its initialiser, as an output may belong to one monitor alone.
    left.x = 0, left.y = 0, left.width = 500, left.height = 800, left.noutput = 1, left.outputs = &output;
    right.name = XInternAtom(server.get(), "RIGHT", False);
    right.x = 500, right.y = 0, right.width = 780, right.height = 800;
    XRRSetMonitor(server.get(), server.root(), &left);
    XRRSetMonitor(server.get(), server.root(), &right);
    XRRFreeScreenResources(resources);
    int count = 0;
    // The list is freed unread; the call is made for the count and to wait until the server has
    // carried out both requests. Otherwise the helper could start while the old layout still
    // stands.
    XRRFreeMonitors(XRRGetMonitors(server.get(), server.root(), True, &count));
    QCOMPARE(count, 2);

    // Wider than the left monitor: cut there, whole on the right.
    const QImage image = Pattern({ 601, 300 }, 9);
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("monitors.bmp")), image);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(name));
    QVERIFY(RunHelper({ QStringLiteral("set"), path }, env).done);
    // Left, dx = (500 - 601) / 2 = -50: columns 50 to 549 of the picture show. Right, dx = (780 -
    // 601) / 2 = 89, so the picture begins at screen column 589.
    QCOMPARE(FirstDifference(server.wallpaper(), ExpectedDesktop(server.size(), monitors, image)), QString());
}

// The bands are 32 rows high, as the count at the end of the case shows. 100 rows make three bands
// and one of 4 rows, 250 make seven and one of 26, and 40 make one and one of 8.
void TestWallpaper::enlargedBandsJoinSmoothly_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("twice") << QSize(20, 50) << QSize(40, 100);
    QTest::newRow("odd factors, a short last band") << QSize(7, 33) << QSize(61, 250);
    QTest::newRow("one row high") << QSize(9, 1) << QSize(30, 40);
}

void TestWallpaper::enlargedBandsJoinSmoothly()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    // A ramp down the rows and across the columns: a seam between bands or
    // a misplaced sample breaks the steady rise.
    QImage ramp(from, QImage::Format_RGB32);
    // std::max keeps the divisor at 1 for a picture of one row or column, where the span between
    // first and last is 0.
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 255 / std::max(1, from.width() - 1), y * 255 / std::max(1, from.height() - 1), 77));
    // Collects the bands into one picture, so that the joints between them can be examined like
    // any other pair of rows.
    QImage out(to, QImage::Format_RGB32);
    int expectedTop = 0;
    QVERIFY(EnlargeInBands(ramp, ramp.rect(), to, [&](const QImage& band, int top, int rows) {
        // Bands have to arrive from top to bottom without gap or overlap. A band may be taller
        // than the rows that count, which is why the two are compared and only the first rows are
        // copied.
        if (top != expectedTop || band.width() != to.width() || rows < 1 || rows > band.height())
            return false;
        for (int y = 0; y < rows; ++y)
            std::memcpy(out.scanLine(top + y), band.constScanLine(y), size_t(to.width()) * 4);
        // Where the next band must begin; once the drawing is done it must equal the full height,
        // or part of the picture was left out.
        expectedTop += rows;
        return true;
    }));
    QCOMPARE(expectedTop, to.height());
    // The average rise of green from one output row to the next. From 50 to 100 rows it is 255 /
    // 49 * 50 / 100, about 2.6. The check allows one more for rounding, so a step of 4 or any fall
    // betrays a seam.
    const double rowStep = 255.0 / std::max(1, from.height() - 1) * from.height() / to.height();
    for (int y = 1; y < to.height(); ++y) {
        const int rise = qGreen(out.pixel(to.width() / 2, y)) - qGreen(out.pixel(to.width() / 2, y - 1));
        QVERIFY2(rise >= 0 && rise <= rowStep + 1, qPrintable(QStringLiteral("row %1 rises by %2").arg(y).arg(rise)));
    }
    // Corners keep the corner pixels; the blue that never varies stays.
    QCOMPARE(out.pixel(0, 0), ramp.pixel(0, 0));
    // A drawing that is shifted or scaled slightly wrong would still rise steadily, but would miss
    // the far corner.
    QCOMPARE(out.pixel(to.width() - 1, to.height() - 1), ramp.pixel(from.width() - 1, from.height() - 1));
    QCOMPARE(qBlue(out.pixel(to.width() / 3, to.height() / 3)), 77);
    // A refused band ends the drawing.
    int calls = 0;
    QVERIFY(!EnlargeInBands(ramp, ramp.rect(), to, [&](const QImage&, int, int) { return ++calls < 2; }));
    // The callback agrees to the first band and refuses the second, so two calls are expected
    // however many bands there would have been. The formula also allows for a picture that fits
    // into a single band, where just one call is made.
    QCOMPARE(calls, std::min(2, (to.height() + 31) / 32));
}

// Returns the name of a private server with exactly this layout, starting it at the first request.
// An empty name means that it could not be set up.
QByteArray TestWallpaper::serverWith(const QList<QRect>& monitors)
{
    QString key;
    for (const QRect& m : monitors)
        key += QStringLiteral("%1,%2,%3x%4;").arg(m.x()).arg(m.y()).arg(m.width()).arg(m.height());
    // operator[] adds an empty entry for a layout that is new, and the reference lets it be filled
    // in place.
    auto& xvfb = layouts_[key];
    if (!xvfb) {
        xvfb = std::make_unique<PrivateXvfb>(QStringLiteral("1280x800x24"));
        bool ready = false;
        {
            // The connection lives in a block of its own so that it is closed before a failed
            // entry, and the server with it, is erased below.
            const XServer server(xvfb->name());
            // The order matters. With an empty name the connection above went to $DISPLAY, and the
            // first test stops SetMonitors from rearranging that server.
            ready = !xvfb->name().isEmpty() && server.get() && SetMonitors(server, monitors);
        }
        if (!ready) {
            // Erasing destroys what the reference xvfb points to, so nothing may use it after
            // this; the method returns at once.
            layouts_.erase(key); // the next row of this layout tries again
            return {};
        }
    }
    return xvfb->name();
}

// Two layouts, five placements and two pictures make 20 rows. In the second layout the left
// monitor is 480 high on a screen of 800, which leaves an area of 640x320 at the bottom left that
// belongs to no monitor.
void TestWallpaper::x11PlacesOnEachMonitor_data()
{
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<int>("placement");
    QTest::addColumn<QSize>("picture");
    const std::pair<const char*, QList<QRect>> layouts[] = {
        { "side by side", { QRect(0, 0, 500, 800), QRect(500, 0, 780, 800) } },
        { "unequal, a corner uncovered", { QRect(0, 0, 640, 480), QRect(640, 0, 640, 800) } },
    };
    for (const auto& [layout, monitors] : layouts)
        for (const auto& [mode, placement] : Placements)
            for (const auto& [picture, size] : PlacedPictures)
                QTest::addRow("%s, %s, %s", layout, mode, picture) << monitors << int(placement) << size;
}

void TestWallpaper::x11PlacesOnEachMonitor()
{
    QFETCH(QList<QRect>, monitors);
    QFETCH(int, placement);
    QFETCH(QSize, picture);
    const QByteArray name = serverWith(monitors);
    QVERIFY2(!name.isEmpty(), "no server with that monitor layout");
    const XServer server(name);
    QVERIFY(server.get());
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("grid.bmp")), Grid(picture));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(name));
    const auto mode = WallpaperPlacement(placement);
    // Run as a process because this one is bound to the display it was started with, while each
    // layout has a server of its own.
    QVERIFY(RunHelper(SetWith(path, mode), env).done);
    const QImage desktop = server.wallpaper();
    QCOMPARE(desktop.size(), server.size());

    for (const QRect& monitor : monitors) {
        for (const QPoint& p : SamplePoints(monitor)) {
            const Source source = SourceOf(mode, picture, monitor, p);
            // This guards the test and not the program: a failure here means that the monitors or
            // the picture sizes were changed so that a sample point fell where the colour depends
            // on the filter.
            QVERIFY2(ClearOfCellEdges(picture, source), qPrintable(QStringLiteral("(%1,%2) is too near a cell's edge to check").arg(p.x()).arg(p.y())));
            // No source means that the placement leaves background at this point, which has to be
            // black.
            const QRgb want = source.at ? CellAt(picture, *source.at) : qRgb(0, 0, 0);
            const QRgb got = desktop.pixel(p);
            QVERIFY2(NearColour(got, want), qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                                           .arg(p.x()).arg(p.y()).arg(got & 0xffffff, 6, 16, QLatin1Char('0'))
                                                           .arg(want & 0xffffff, 6, 16, QLatin1Char('0'))));
        }
    }
    // Outside every monitor the picture never shows.
    const QPoint uncovered(10, server.size().height() - 10);
    // The point is (10, 790) on the 1280x800 screen. The first layout covers it, so the check
    // applies to the second, where the left monitor ends at row 479.
    if (std::none_of(monitors.begin(), monitors.end(), [&](const QRect& m) { return m.contains(uncovered); }))
        QCOMPARE(desktop.pixel(uncovered) & 0xffffff, 0u);
}

void TestWallpaper::x11PublishesAtoms()
{
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    const Pixmap pixmap = x_->atom("_XROOTPMAP_ID");
    QVERIFY(pixmap != None);
    // The two properties have to agree: a later setter takes a pixmap as free to release when both
    // name it, as the following cases show.
    QCOMPARE(x_->atom("ESETROOT_PMAP_ID"), pixmap);
    QVERIFY(x_->exists(pixmap));
}

void TestWallpaper::x11FreesPreviousSetterWhenAtomsAgree()
{
    const HelperResult other = RunHelper({ QStringLiteral("retain"), QStringLiteral("both") });
    // toULong gives 0, the same as None, when the helper printed no number, so the next line also
    // catches a helper that failed.
    const Pixmap previous = other.output.toULong();
    QVERIFY(previous != None);
    // The helper has ended by now, so this proves that its pixmap was kept on the server and is
    // there to be released.
    QVERIFY(x_->exists(previous));
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    QVERIFY(!x_->exists(previous));
    QVERIFY(x_->atom("_XROOTPMAP_ID") != previous);
}

void TestWallpaper::x11KeepsOtherPixmapWhenAtomsDisagree()
{
    const HelperResult other = RunHelper({ QStringLiteral("retain"), QStringLiteral("one") });
    const Pixmap foreign = other.output.toULong();
    QVERIFY(foreign != None);
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    QVERIFY(x_->exists(foreign));
    // The pixmap was rightly left alone, so the case has to release it itself. XKillClient with
    // the id frees what the ended client had retained on the server.
    XKillClient(x_->get(), foreign);
    XSync(x_->get(), False);
}

// Atoms left naming an id whose client is gone: the id may now be another
// program's window, and that program must live on.
void TestWallpaper::x11StaleAtomsKillNoOtherClient()
{
    QImage green(200, 100, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString picture = tmp_.filePath(QStringLiteral("other.png"));
    QVERIFY(green.save(picture));
    QProcess other;
    other.start(QStringLiteral("feh"), { QStringLiteral("--title"), QStringLiteral("lx-other-client"), picture });
    QVERIFY(other.waitForStarted());
    // Asks xdotool for windows of the other program's process and takes the first line. The text
    // is empty until the window is there, so the wait below can call it again and again.
    const auto windowOf = [&other] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(other.processId()) });
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    };
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = windowOf()).isEmpty(), 10000);
    const Window window = id.toULong();
    // Both properties get the same value with the type PIXMAP, exactly what a proper earlier
    // setter would leave, except that the id names a living window. Agreement of the two is thus
    // not enough to release the id.
    for (const char* name : { "_XROOTPMAP_ID", "ESETROOT_PMAP_ID" })
        XChangeProperty(x_->get(), x_->root(), XInternAtom(x_->get(), name, False), XA_PIXMAP, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(x_->get(), False);
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    // A client cut off by the server needs a moment to notice and end; looking at once would find
    // it running in either case.
    QTest::qWait(300);
    QCOMPARE(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

void TestWallpaper::x11PixmapOutlivesSetter()
{
    // The setter is a process of its own that ends, as a one-shot launch does;
    // the file goes away as an extracted temporary file does.
    const QImage image = Pattern({ 640, 480 }, 5);
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("lx_tesk.tmp")), image);
    const HelperResult result = RunHelper({ QStringLiteral("set"), path, QString::number(WallpaperAnnounce) });
    QVERIFY(result.done);
    QCOMPARE(result.backend, QStringLiteral("x11"));
    QVERIFY(QFile::remove(path));
    // The setting process has ended and the file is gone, so these pixels can come from nowhere
    // but the pixmap kept on the server.
    const QImage want = ExpectedDesktop(x_->size(), { QRect(QPoint(), x_->size()) }, image);
    QCOMPARE(FirstDifference(x_->wallpaper(), want), QString());
}

void TestWallpaper::x11NoneRemovesAtoms()
{
    // Set by another process, so that the removal below has to release a pixmap which this process
    // did not make.
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }).done);
    const Pixmap retained = x_->atom("_XROOTPMAP_ID");
    QVERIFY(x_->exists(retained));
    QCOMPARE(SetDesktopWallpaper(NoWallpaperName, WallpaperStore), DesktopResult::Done);
    QCOMPARE(x_->atom("_XROOTPMAP_ID"), Pixmap(None));
    QCOMPARE(x_->atom("ESETROOT_PMAP_ID"), Pixmap(None));
    QVERIFY2(!x_->exists(retained), "the retained pixmap of the previous setter is leaked");
    // Once more with nothing to remove.
    QCOMPARE(SetDesktopWallpaper(NoWallpaperName, WallpaperAnnounce), DesktopResult::Done);
}

void TestWallpaper::x11RepaintShowsWallpaperAgain()
{
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    // A square of 40x40 in the middle of the screen. Reading a small area makes it less likely
    // that some window lies over it.
    const QRect probe(QRect(QPoint(), x_->size()).center() - QPoint(20, 20), QSize(40, 40));
    const QImage wallpaper = x_->wallpaper().copy(probe);
    if (x_->rootPixels(probe).isNull())
        QSKIP("a window covers the middle of the desktop");
    QCOMPARE(FirstDifference(x_->rootPixels(probe), wallpaper), QString());

    // Paint over the desktop itself, as a window that went away leaves it.
    const GC gc = XCreateGC(x_->get(), x_->root(), 0, nullptr);
    XSetForeground(x_->get(), gc, WhitePixel(x_->get(), 0));
    XFillRectangle(x_->get(), x_->root(), gc, probe.x(), probe.y(), unsigned(probe.width()), unsigned(probe.height()));
    XFreeGC(x_->get(), gc);
    // Waits until the server has painted, so that the next read sees the white square.
    XSync(x_->get(), False);
    QImage white(probe.size(), QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    // Proves that the white really covered the wallpaper. Without it the last check would pass
    // even if RepaintDesktop did nothing.
    QCOMPARE(FirstDifference(x_->rootPixels(probe), white), QString());

    RepaintDesktop();
    QCOMPARE(FirstDifference(x_->rootPixels(probe), wallpaper), QString());
}

void TestWallpaper::x11RefusesBadInput_data()
{
    QTest::addColumn<QString>("path");
    const QString dir = tmp_.filePath(QStringLiteral("bad"));
    // A folder with the name of a picture; making it also makes the folder that the other rows
    // write into.
    QDir().mkpath(dir + QStringLiteral("/dir.bmp"));
    auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    };
    QFile bmp(smallBmp_);
    QVERIFY(bmp.open(QIODevice::ReadOnly));
    const QByteArray bmpBytes = bmp.readAll();

    QTest::newRow("missing") << dir + QStringLiteral("/missing.bmp");
    QTest::newRow("empty") << write(QStringLiteral("empty.bmp"), {});
    QTest::newRow("directory") << dir + QStringLiteral("/dir.bmp");
    QTest::newRow("header claims 60000x60000") << write(QStringLiteral("huge.bmp"), ForgedBmpHeader(60000, 60000));
    // 9000 * 8000 * 3 is 216,000,000 bytes of rows, against 4096 in the file.
    QTest::newRow("header claims 9000x8000") << write(QStringLiteral("big.bmp"), ForgedBmpHeader(9000, 8000));
    // The first third keeps the header intact and loses most of the rows, so the refusal has to
    // come from the length and not from the header.
    QTest::newRow("truncated bitmap") << write(QStringLiteral("cut.bmp"), bmpBytes.left(bmpBytes.size() / 3));
    QTest::newRow("text") << write(QStringLiteral("text.bmp"), "not a picture\n");
    // The same bytes are accepted as small.bmp, so it is the archive's suffix that must cause the
    // refusal.
    QTest::newRow("bitmap named .LZH") << write(QStringLiteral("pic.LZH"), bmpBytes);
    QTest::newRow("empty name") << QString();
}

void TestWallpaper::x11RefusesBadInput()
{
    QFETCH(QString, path);
    // Starts each row from a picture that is known to show, so that there is something a wrong
    // change could damage.
    QCOMPARE(SetDesktopWallpaper(smallBmp_, WallpaperStore), DesktopResult::Done);
    const Pixmap before = x_->atom("_XROOTPMAP_ID");
    const QImage shown = x_->pixels(before);
    QCOMPARE(SetDesktopWallpaper(path, WallpaperStore), DesktopResult::Refused);
    QCOMPARE(x_->atom("_XROOTPMAP_ID"), before);
    QCOMPARE(x_->atom("ESETROOT_PMAP_ID"), before);
    // The same id is not proof enough: a refused picture drawn into the old pixmap would leave the
    // properties alone and still change the desktop.
    QCOMPARE(FirstDifference(x_->pixels(before), shown), QString());
}

void TestWallpaper::x11WithoutDisplayFails()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // First without the variable, further down with one that names a display where no server
    // answers. Both have to end with an answer from the helper, not with a crash.
    env.remove(QStringLiteral("DISPLAY"));
    const HelperResult result = RunHelper({ QStringLiteral("set"), smallBmp_ }, env);
    QCOMPARE(result.output, QStringLiteral("0 x11"));
    const NoXServer noServer;
    QVERIFY(!noServer.name().isEmpty());
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(noServer.name()));
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, env).output, QStringLiteral("0 x11"));
}

// The keyfile backend keeps its values under XDG_CONFIG_HOME, here inside the temporary folder, so
// the developer's own settings are not touched. The helper and the gsettings tool get the same
// folders and thus see each other's changes.
QProcessEnvironment TestWallpaper::gsettingsEnv(const QString& desktop) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    return env;
}

// The stored value as gsettings prints it, quotes removed.
QString TestWallpaper::gsettings(const QString& key, const QString& schema) const
{
    QProcess tool;
    tool.setProcessEnvironment(gsettingsEnv(QStringLiteral("GNOME")));
    tool.start(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
    // The text in angle brackets matches none of the expected values, so a tool that failed shows
    // up in the comparison.
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return QStringLiteral("<gsettings failed>");
    QString value = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    // A string is printed as 'zoom' and becomes zoom. The length test keeps a lone quote, which
    // both begins and ends with one, from being cut.
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        value = value.mid(1, value.size() - 2);
    return value;
}

// A check that fails in here records the failure but leaves just this method, so the calling case
// runs on to its next line.
void TestWallpaper::gsettingsSet(const QString& key, const QString& value, const QString& schema) const
{
    QProcess tool;
    tool.setProcessEnvironment(gsettingsEnv(QStringLiteral("GNOME")));
    tool.start(QStringLiteral("gsettings"), { QStringLiteral("set"), schema, key, value });
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
}

namespace {

// Red on the left half, blue on the right: stretched on each monitor, the
// colour at a point tells which layout it was drawn for.
QImage Halves()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// The published picture's colours at these points, as one text.
QString ColoursAt(const XServer& server, const QList<QPoint>& points)
{
    // Read once, so that the colours in the answer belong to one picture even if the program
    // changes it meanwhile.
    const QImage shown = server.wallpaper();
    QStringList colours;
    // Hexadecimal without leading zeros: red is ff0000, blue is ff and black is 0. With no picture
    // published each point gives "none".
    for (const QPoint& p : points)
        colours << (shown.isNull() ? QStringLiteral("none") : QString::number(shown.pixel(p) & 0xffffff, 16));
    return colours.join(u' ');
}

// The real program on a private server, its store prepared in its own home.
struct RunningLumavex {
    explicit RunningLumavex(ChildHome& h) : home(h) {}
    // Held by reference, so the home has to be declared before this object and outlive it.
    ChildHome& home;
    QProcess app;

    // Starts the program on the given display. A sway socket inherited from the developer's
    // session is removed, as it would draw the program away from X11.
    bool start(const QByteArray& display)
    {
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("SDL_DISKAUDIODELAY"), QStringLiteral("0"));
        env.remove(QStringLiteral("SWAYSOCK"));
        return StartLumavex(app, env, {}, home.path());
    }
    // The orderly end of a termination signal, the lists stored.
    bool end()
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        // A program that does not handle the signal would be reported as crashed, so the checks
        // for a normal exit and code 0 show that it really went through its own shutdown.
        return app.waitForFinished(20000) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
    }
    // Reached when a check failed and the case returned before end(). The program must not go on
    // running on a server that is about to be stopped.
    ~RunningLumavex()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
};

// Builds a store with the given pictures, with resume as the entry for BMPLastFile. The sound it
// names, ding.wav in the work folder, is not made here; the callers write it beforehand.
QByteArray StoreText(int startMode, const QStringList& pictures, const QString& resume, const QString& work)
{
    QByteArray ini = "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nPlaceMode=3\nStartMode=" + QByteArray::number(startMode)
        + "\nTmpDir=" + work.toUtf8() + "\n[LX_BMP]\n";
    // The entries are numbered from 1, so the picture at index 0 becomes BMPFileName1.
    for (int i = 0; i < pictures.size(); ++i)
        ini += "BMPFileName" + QByteArray::number(i + 1) + '=' + pictures[i].toUtf8() + '\n';
    ini += "BMPLastFile=" + resume.toUtf8() + "\n[LX_WAV]\nWAVFileName1=" + work.toUtf8() + "/ding.wav\n";
    return ini;
}

} // namespace

void TestWallpaper::x11PictureFollowsLayoutChange()
{
    const PrivateXvfb xvfb(QStringLiteral("1024x768x24"));
    QVERIFY(!xvfb.name().isEmpty());
    const XServer server(xvfb.name());
    QVERIFY(server.get());
    ChildHome home;
    const QString picture = SaveBmp(home.filePath(QStringLiteral("halves.bmp")), Halves());
    QVERIFY(writeFile(home.filePath(QStringLiteral("ding.wav")), WaveBytes(Format {}, RampSamples(441))));
    QVERIFY(home.writeStore(StoreText(1, { picture }, picture, home.path())));
    RunningLumavex lumavex(home);
    QVERIFY(lumavex.start(xvfb.name()));

    // Left and right of each half of the screen.
    const QList<QPoint> probes = { { 128, 384 }, { 400, 384 }, { 640, 384 }, { 900, 384 } };
    // One picture across 1024 columns changes from red to blue at 512: the probes at 128 and 400
    // are red, those at 640 and 900 blue.
    QTRY_COMPARE_WITH_TIMEOUT(ColoursAt(server, probes), QStringLiteral("ff0000 ff0000 ff ff"), 20000);
    // A second monitor: each shows the whole picture. Far less than the
    // bound here is needed; the rest is for a loaded machine.
    QVERIFY(SetMonitors(server, { QRect(0, 0, 512, 768), QRect(512, 0, 512, 768) }));
    // Each half now holds a whole picture, with the change at 256 and at 768. The two middle
    // probes swap their colours, so neither the old drawing nor one across both monitors can pass.
    QTRY_COMPARE_WITH_TIMEOUT(ColoursAt(server, probes), QStringLiteral("ff0000 ff ff0000 ff"), 5000);
    // The second one gone: black where it was, no old picture left there.
    XRRDeleteMonitor(server.get(), server.root(), XInternAtom(server.get(), "LX-1", False));
    // Xlib only queues the deletion; this sends it off, so that the wait below measures the
    // program and not the queue.
    XSync(server.get(), False);
    QTRY_COMPARE_WITH_TIMEOUT(ColoursAt(server, probes), QStringLiteral("ff0000 ff 0 0"), 5000);

    // Another program's picture is left alone at the next change.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
    const QString other = SaveBmp(home.filePath(QStringLiteral("other.bmp")), Pattern({ 1024, 768 }, 3));
    QVERIFY(RunHelper({ QStringLiteral("set"), other }, env).done);
    // The id is noted instead of the pixels: a redraw of the same picture by the program would
    // look right and still take over what the other one published.
    const Pixmap theirs = server.atom("_XROOTPMAP_ID");
    QVERIFY(SetMonitors(server, { QRect(0, 0, 512, 768), QRect(512, 0, 512, 768) }));
    // Nothing is expected to happen, so there is nothing to wait for; the second gives a wrong
    // reaction the time to show.
    QTest::qWait(1000);
    QCOMPARE(server.atom("_XROOTPMAP_ID"), theirs);
    QVERIFY(lumavex.end());
}

void TestWallpaper::x11NewSessionGetsLastPictureBack_data()
{
    QTest::addColumn<bool>("archived");
    QTest::newRow("bitmap") << false;
    QTest::newRow("archive member") << true;
}

void TestWallpaper::x11NewSessionGetsLastPictureBack()
{
    QFETCH(bool, archived);
    ChildHome home;
    const QString work = home.path();
    QString first = SaveBmp(home.filePath(QStringLiteral("halves.bmp")), Halves());
    // The loose bitmap is packed and then removed, so the picture that comes back has to be taken
    // out of the archive again.
    if (archived) {
        const QByteArray bytes = fileBytes(first);
        QVERIFY(QFile::remove(first));
        first = home.filePath(QStringLiteral("halves.lzh"));
        QVERIFY(lzhw::write(first, { { QByteArray("pics\\halves.bmp"), bytes } }));
    }
    // Plain green has neither red nor blue, so a change to the second entry could not be mistaken
    // for the first picture coming back.
    const QString second = makeBitmap(home.filePath(QStringLiteral("green.bmp")), QColor(0, 255, 0));
    QVERIFY(writeFile(work + "/ding.wav", WaveBytes(Format {}, RampSamples(4410))));
    const QList<QPoint> probes = { { 100, 384 }, { 900, 384 } };

    // The first session shows the first entry at its start.
    {
        // The server lives in this block and ends with it, taking its pixmap along, as the end of
        // a session would.
        const PrivateXvfb xvfb(QStringLiteral("1024x768x24"));
        QVERIFY(!xvfb.name().isEmpty());
        const XServer server(xvfb.name());
        QVERIFY(home.writeStore(StoreText(1, { first, second }, first, work)));
        RunningLumavex lumavex(home);
        QVERIFY(lumavex.start(xvfb.name()));
        QTRY_COMPARE_WITH_TIMEOUT(ColoursAt(server, probes), QStringLiteral("ff0000 ff"), 20000);
        QVERIFY(lumavex.end());
        // After showing the first entry the store names the second, so the name kept there is not
        // that of the picture on the screen. The next session must nevertheless bring back the
        // first.
        QCOMPARE(home.stored(QStringLiteral("LX_BMP/BMPLastFile")), second);
    }

    // A new server knows no picture: it comes back without a change.
    const PrivateXvfb xvfb(QStringLiteral("1024x768x24"));
    QVERIFY(!xvfb.name().isEmpty());
    const XServer server(xvfb.name());
    QCOMPARE(ColoursAt(server, probes), QStringLiteral("none none"));
    QVERIFY(home.writeStore(StoreText(0, { first, second }, second, work)));
    // A new file for the sound output. The first session made a change, so its recording would
    // defeat the check for silence at the end.
    home.audio = home.filePath(QStringLiteral(".audio2.raw"));
    RunningLumavex lumavex(home);
    QVERIFY(lumavex.start(xvfb.name()));
    QTRY_COMPARE_WITH_TIMEOUT(ColoursAt(server, probes), QStringLiteral("ff0000 ff"), 20000);
    QVERIFY(lumavex.end());
    // Still the second entry: bringing the picture back has not counted as a step through the
    // list.
    QCOMPARE(home.stored(QStringLiteral("LX_BMP/BMPLastFile")), second);
    QVERIFY2(fileBytes(home.audio).isEmpty(), "a sound was played: a change was made");
}

void TestWallpaper::gnomeSetsBothUris_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("optionsBefore");
    QTest::addColumn<QString>("optionsAfter");
    QTest::newRow("own placement kept") << "plain.bmp" << "scaled" << "scaled";
    QTest::newRow("centred kept") << "plain.bmp" << "centered" << "centered";
    // With "none" the picture would be set and stay hidden, so the program has to choose a visible
    // placement; other values are the user's and stay.
    QTest::newRow("none becomes zoom") << "plain.bmp" << "none" << "zoom";
    // A blank, letters outside ASCII and a "#", which would start a fragment if it went into a URI
    // unescaped.
    QTest::newRow("blank and kanji escaped") << "壁 紙#1.bmp" << "zoom" << "zoom";
}

void TestWallpaper::gnomeSetsBothUris()
{
    QFETCH(QString, fileName);
    QFETCH(QString, optionsBefore);
    QFETCH(QString, optionsAfter);
    gsettingsSet(QStringLiteral("picture-options"), optionsBefore);
    const QString path = SaveBmp(tmp_.filePath(fileName), Pattern({ 64, 48 }));
    const HelperResult result = RunHelper({ QStringLiteral("set"), path }, gsettingsEnv(QStringLiteral("GNOME")));
    QCOMPARE(result.output, QStringLiteral("1 gnome"));
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    // Checks the expected value itself, so that the comparisons below really demand an escaped
    // address.
    QVERIFY(uri.startsWith(QLatin1String("file:///")) && !uri.contains(u' '));
    QCOMPARE(gsettings(QStringLiteral("picture-uri")), uri);
    // GNOME reads this second key when its dark style is on; left alone, it would keep the old
    // picture there.
    QCOMPARE(gsettings(QStringLiteral("picture-uri-dark")), uri);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), optionsAfter);
}

void TestWallpaper::gnomeNoneHidesPicture()
{
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    QVERIFY(RunHelper({ QStringLiteral("clear"), QString::number(WallpaperAnnounce) }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), QStringLiteral("none"));
}

// byHand is the placement written with gsettings between the removal and the next change. The word
// "<clear>" is no placement but asks for a second removal.
void TestWallpaper::gnomeRemovalKeepsOwnPlacement_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("byHand"); // set while the wallpaper is removed; empty: nothing
    QTest::addColumn<QString>("after");
    QTest::newRow("centered comes back") << "centered" << "" << "centered";
    QTest::newRow("spanned comes back") << "spanned" << "" << "spanned";
    QTest::newRow("changed by hand meanwhile") << "centered" << "stretched" << "stretched";
    // The second removal finds "none" already in place and must not remember it as the user's own,
    // or "scaled" would be lost.
    QTest::newRow("removed twice") << "scaled" << "<clear>" << "scaled";
}

void TestWallpaper::gnomeRemovalKeepsOwnPlacement()
{
    QFETCH(QString, own);
    QFETCH(QString, byHand);
    QFETCH(QString, after);
    const QProcessEnvironment env = gsettingsEnv(QStringLiteral("GNOME"));
    gsettingsSet(QStringLiteral("picture-options"), own);
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, env).done);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), own);
    // The placement that the removal overwrites has to be remembered outside this process, as the
    // helper that clears and the one that sets again are separate runs.
    QVERIFY(RunHelper({ QStringLiteral("clear") }, env).done);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), QStringLiteral("none"));
    if (byHand == u"<clear>")
        QVERIFY(RunHelper({ QStringLiteral("clear") }, env).done);
    else if (!byHand.isEmpty())
        gsettingsSet(QStringLiteral("picture-options"), byHand);
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, env).done);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), after);
    // Used once: a later removal by the user and a set give zoom again.
    gsettingsSet(QStringLiteral("picture-options"), QStringLiteral("none"));
    // This "none" was written by gsettings and not by the program, and the remembered value has
    // been used up. Nothing is left to restore, so the rule from gnomeSetsBothUris applies and
    // gives "zoom".
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, env).done);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), QStringLiteral("zoom"));
}

void TestWallpaper::gnomeRefusalLeavesSettings()
{
    // A value other than "zoom", so that a refusal which still reset the placement would be
    // noticed.
    gsettingsSet(QStringLiteral("picture-options"), QStringLiteral("scaled"));
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    const QString uri = gsettings(QStringLiteral("picture-uri"));
    const QString text = tmp_.filePath(QStringLiteral("words.bmp"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("words") == 5);
    file.close();
    QCOMPARE(RunHelper({ QStringLiteral("set"), text }, gsettingsEnv(QStringLiteral("GNOME"))).output, QStringLiteral("0 gnome"));
    QCOMPARE(gsettings(QStringLiteral("picture-uri")), uri);
    QCOMPARE(gsettings(QStringLiteral("picture-options")), QStringLiteral("scaled"));
}

void TestWallpaper::gnomeKeepsCopyOfTemporaryFile()
{
    const QString keptDir = tmp_.filePath(QStringLiteral("cache/lumavex"));
    const QString temp = tmp_.filePath(QStringLiteral("lx_tesk.tmp"));
    // Writes a new picture under the same temporary name, sets it and looks up the file the
    // desktop was given. The answer holds the helper's success, that file's path and whether its
    // bytes equal the source.
    auto setTemp = [&](int seed) {
        QFile::remove(temp);
        SaveBmp(temp, Pattern({ 32, 16 }, seed));
        QFile source(temp);
        source.open(QIODevice::ReadOnly);
        const QByteArray bytes = source.readAll();
        const HelperResult result = RunHelper({ QStringLiteral("set"), temp }, gsettingsEnv(QStringLiteral("GNOME")));
        const QString kept = QUrl(gsettings(QStringLiteral("picture-uri"))).toLocalFile();
        QFile copy(kept);
        const bool same = copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes;
        return std::make_tuple(result.done, kept, same);
    };

    const auto [firstDone, first, firstSame] = setTemp(1);
    QVERIFY(firstDone);
    // The address must lead into the cache folder, since the temporary file itself is about to
    // disappear.
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(keptDir).absolutePath());
    QVERIFY2(firstSame, "the kept copy differs from the file");
    const auto [secondDone, second, secondSame] = setTemp(2);
    QVERIFY(secondDone);
    QVERIFY2(second != first, "the desktop would not see a change");
    QVERIFY(secondSame);
    QVERIFY2(!QFileInfo::exists(first), "the older kept copy is left behind");
    QVERIFY(QFile::remove(temp));
    QVERIFY(QFileInfo::exists(second));
    // Exactly one copy stays, however often the picture changes; otherwise the cache would grow
    // with each change.
    QCOMPARE(QDir(keptDir).entryList(QDir::Files).size(), 1);

    // A plain file is used where it stands; no kept copy is needed any more.
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    QCOMPARE(QUrl(gsettings(QStringLiteral("picture-uri"))).toLocalFile(), smallBmp_);
    QVERIFY(QDir(keptDir).entryList(QDir::Files).isEmpty());
}

// mode is what stat finds at the cache path afterwards. stat follows a link, so in the two link
// rows it is the mode of the folder behind it, 0700 before and after. In the last row it shows
// that the other user's folder kept its 0755.
void TestWallpaper::cacheFolderMustBeOurOwn_data()
{
    QTest::addColumn<QString>("standing");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("mode");
    QTest::newRow("missing: made private") << "nothing" << true << 0700;
    QTest::newRow("ours, open to all: closed to writers") << "ours 0777" << true << 0755;
    QTest::newRow("ours, readable") << "ours 0755" << true << 0755;
    QTest::newRow("our link to a folder of ours") << "our link" << false << 0700;
    QTest::newRow("their link to our folder") << "their link" << false << 0700;
    QTest::newRow("their folder") << "their folder" << false << 0755;
}

// Puts something at the place of the cache folder, asks for the folder and checks the answer
// together with what has become of the thing that stood there.
void TestWallpaper::cacheFolderMustBeOurOwn()
{
    QFETCH(QString, standing);
    QFETCH(bool, usable);
    QFETCH(int, mode);
    const bool theirs = standing.startsWith(u"their");
    // Just the rows with a second user need root; the others run for an ordinary developer too.
    if (theirs && !OtherUser())
        QSKIP("needs root, to act as a second user");
    QTemporaryDir base;
    const QString cache = SharedStickyFolder(base.path());
    const QString own = cache + QStringLiteral("/lumavex");
    const QString target = base.filePath(QStringLiteral("target"));
    // The folder the links lead to. It is private and belongs to the caller, so in those rows the
    // link itself has to be the reason for the refusal.
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0700);
    if (standing.startsWith(u"ours")) {
        QDir().mkpath(own);
        ::chmod(QFile::encodeName(own).constData(), standing.endsWith(u"0777") ? 0777 : 0755);
    } else if (standing == u"our link") {
        QVERIFY(QFile::link(target, own));
    } else if (standing == u"their link") {
        QVERIFY(AsOtherUser({ QStringLiteral("ln"), QStringLiteral("-s"), target, own }));
    } else if (standing == u"their folder") {
        QVERIFY(AsOtherUser({ QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("755"), own }));
    }
    QString got;
    {
        // The variable is needed for this one question; the block ends the object before the
        // checks begin.
        const ScopedEnv cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
        got = OwnCacheDirectory();
    }
    // An empty string is the answer for a folder that must not be used, and callers then have
    // nowhere to keep a copy.
    QCOMPARE(got, usable ? own : QString());
    struct stat st {};
    // In the first row nothing stood at this path before, so a successful stat also shows that the
    // folder was made.
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits, so a folder with one of them added would
    // not pass either.
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(PrivateDirectory(own), usable);
}

void TestWallpaper::sharedCacheFolderLeavesVictimAlone_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("their link to the victim's pictures") << "link";
    QTest::newRow("their folder") << "folder";
}

// XDG_CACHE_HOME in a shared folder, where another user got "lumavex" first:
// no kept copy, so a desktop that needs one is not changed, and nothing
// the link leads to is touched.
void TestWallpaper::sharedCacheFolderLeavesVictimAlone()
{
    QFETCH(QString, planted);
    if (!OtherUser())
        QSKIP("needs root, to act as a second user");
    QTemporaryDir base;
    const QString cache = SharedStickyFolder(base.path());
    const QString pictures = base.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures);
    ::chmod(QFile::encodeName(pictures).constData(), 0755);
    // The picture is named like one of the program's kept copies on purpose: tidying up through
    // the link would delete it.
    const QString mine = SaveBmp(pictures + QStringLiteral("/wallpaper-1.bmp"), Pattern({ 16, 16 }, 5));
    const QByteArray mineBytes = fileBytes(mine);
    const QString own = cache + QStringLiteral("/lumavex");
    if (planted == u"link")
        QVERIFY(AsOtherUser({ QStringLiteral("ln"), QStringLiteral("-s"), pictures, own }));
    else
        QVERIFY(AsOtherUser({ QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("777"), own }));

    QProcessEnvironment env = gsettingsEnv(QStringLiteral("GNOME"));
    // Replaces the cache folder chosen by gsettingsEnv and nothing else. The settings stay where
    // gsettings() reads them, so the two readings of picture-uri can be compared.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    const QString before = gsettings(QStringLiteral("picture-uri"));
    const QString temp = SaveBmp(tmp_.filePath(QStringLiteral("lx_tesk.tmp")), Pattern({ 32, 16 }, 6));
    QCOMPARE(RunHelper({ QStringLiteral("set"), temp, QString::number(WallpaperAnnounce) }, env).output,
        QStringLiteral("0 gnome"));
    QVERIFY(QFile::remove(temp));
    QCOMPARE(gsettings(QStringLiteral("picture-uri")), before);
    // Hidden and system entries are listed as well, so a half-written file or a note left behind
    // would be seen.
    QCOMPARE(QDir(pictures).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("wallpaper-1.bmp") });
    QCOMPARE(fileBytes(mine), mineBytes);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(pictures).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0755);
    // Through the link the listing shows the one picture of the victim; the folder made by the
    // other user has to be empty still.
    QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
        planted == u"link" ? 1 : 0);
}

// A file that merely starts like a kept copy is not one of ours.
void TestWallpaper::onlyKeptCopiesArePruned()
{
    const QString keptDir = tmp_.filePath(QStringLiteral("cache/lumavex"));
    QDir().mkpath(keptDir);
    // Each name misses the pattern in a different way: no number, something after the picture's
    // suffix, and nothing between the dash and the dot.
    const QStringList others = { QStringLiteral("wallpaper-notes.txt"), QStringLiteral("wallpaper-12.bmp.part"),
        QStringLiteral("wallpaper-.png") };
    for (const QString& name : others)
        QVERIFY(writeFile(keptDir + u'/' + name, "not a kept copy"));
    const QString temp = SaveBmp(tmp_.filePath(QStringLiteral("lx_tesk.tmp")), Pattern({ 32, 16 }, 7));
    // This makes one real kept copy next to the strangers. The plain picture set afterwards needs
    // no copy, which is the moment the folder is tidied.
    QVERIFY(RunHelper({ QStringLiteral("set"), temp }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    QVERIFY(QFile::remove(temp));
    QVERIFY(RunHelper({ QStringLiteral("set"), smallBmp_ }, gsettingsEnv(QStringLiteral("GNOME"))).done);
    QStringList left = QDir(keptDir).entryList({ QStringLiteral("wallpaper-*") }, QDir::Files);
    left.sort();
    QStringList want = others;
    want.sort();
    // The exact list proves both sides: the strangers are still there and the real copy is gone.
    QCOMPARE(left, want);
    // Later cases use the same cache folder, so it is left as it was found.
    for (const QString& name : others)
        QVERIFY(QFile::remove(keptDir + u'/' + name));
}

// uri tells whether the key holds an escaped file address or a plain path. A removal also shows
// differently: Cinnamon gets a "none" among its options, MATE an empty file name.
void TestWallpaper::otherGsettingsDesktops_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("uri");
    QTest::addColumn<QString>("noneKey");
    QTest::addColumn<QString>("noneValue");
    QTest::newRow("cinnamon") << "X-Cinnamon" << "org.cinnamon.desktop.background" << "picture-uri"
                              << true << "picture-options" << "none";
    QTest::newRow("mate") << "MATE" << "org.mate.background" << "picture-filename" << false
                          << "picture-filename" << "";
}

void TestWallpaper::otherGsettingsDesktops()
{
    QFETCH(QString, desktop);
    QFETCH(QString, schema);
    QFETCH(QString, key);
    QFETCH(bool, uri);
    QFETCH(QString, noneKey);
    QFETCH(QString, noneValue);
    QProcess list;
    list.start(QStringLiteral("gsettings"), { QStringLiteral("list-schemas") });
    QVERIFY(list.waitForFinished());
    // The schemas are compared as whole lines, so a longer name that contains this one does not
    // count as installed.
    if (!QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(schema))
        QSKIP("the schema is not installed here");
    // A blank and kanji in the name make the escaped address and the plain path differ, so a
    // mix-up of the two forms cannot pass.
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("其の 1.bmp")), Pattern({ 64, 48 }));
    const QString backend = desktop == u"MATE" ? QStringLiteral("mate") : QStringLiteral("cinnamon");
    QCOMPARE(RunHelper({ QStringLiteral("set"), path }, gsettingsEnv(desktop)).output, QStringLiteral("1 ") + backend);
    QCOMPARE(gsettings(key, schema), uri ? QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) : path);
    QVERIFY(RunHelper({ QStringLiteral("clear") }, gsettingsEnv(desktop)).done);
    QCOMPARE(gsettings(noneKey, schema), noneValue);
}

void TestWallpaper::gsettingsNativePlacement_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<int>("placement");
    QTest::addColumn<QString>("native");
    const std::pair<const char*, const char*> desktops[] = { { "GNOME", "org.gnome.desktop.background" },
        { "X-Cinnamon", "org.cinnamon.desktop.background" }, { "MATE", "org.mate.background" } };
    // Indexed by the number of the placement, so the order must be that of the enumerators. The
    // three desktops share the same words.
    const char* natives[] = { "centered", "scaled", "zoom", "stretched", "wallpaper" };
    for (const auto& [desktop, schema] : desktops)
        for (const auto& [name, placement] : Placements)
            QTest::addRow("%s, %s", desktop, name) << desktop << schema << int(placement) << natives[int(placement)];
}

void TestWallpaper::gsettingsNativePlacement()
{
    QFETCH(QString, desktop);
    QFETCH(QString, schema);
    QFETCH(int, placement);
    QFETCH(QString, native);
    QProcess list;
    list.start(QStringLiteral("gsettings"), { QStringLiteral("list-schemas") });
    QVERIFY(list.waitForFinished());
    if (!QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(schema))
        QSKIP("the schema is not installed here");
    // A cache of its own: whether a placement was ever chosen lives there.
    const QTemporaryDir cache;
    QProcessEnvironment env = gsettingsEnv(desktop);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    const QString options = QStringLiteral("picture-options");
    // None of the five native words is "spanned", so a value that was left alone can be told from
    // one that was written.
    gsettingsSet(options, QStringLiteral("spanned"), schema);

    // Centred, never anything else chosen: the user's own stays, as before.
    const auto mode = WallpaperPlacement(placement);
    const QString own = QStringLiteral("spanned");
    QVERIFY(RunHelper(SetWith(smallBmp_, mode), env).done);
    // In the row for fit the option goes from "spanned" to "scaled", then "centered", then "none"
    // by the removal, and "scaled" again. In the row for centred it stays "spanned" throughout,
    // apart from the removal.
    QCOMPARE(gsettings(options, schema), mode == WallpaperPlacement::Centred ? own : native);
    // Back to centred after another was chosen: centred, not the old one.
    QVERIFY(RunHelper(SetWith(smallBmp_, WallpaperPlacement::Centred), env).done);
    QCOMPARE(gsettings(options, schema), mode == WallpaperPlacement::Centred ? own : QStringLiteral("centered"));
    // A removal and the next change: the chosen placement again.
    QVERIFY(RunHelper({ QStringLiteral("clear") }, env).done);
    QVERIFY(RunHelper(SetWith(smallBmp_, mode), env).done);
    QCOMPARE(gsettings(options, schema), mode == WallpaperPlacement::Centred ? own : native);
    // Back to a visible placement, so that later cases on the same schema do not start from what
    // this row left.
    gsettingsSet(options, QStringLiteral("zoom"), schema);
}

void TestWallpaper::missingSchemaFailsCleanly_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("backend");
    QTest::newRow("cinnamon") << "X-Cinnamon" << "org.cinnamon.desktop.background" << "cinnamon";
    QTest::newRow("mate") << "MATE" << "org.mate.background" << "mate";
}

// The counterpart of otherGsettingsDesktops: it runs exactly where the schema is missing.
void TestWallpaper::missingSchemaFailsCleanly()
{
    QFETCH(QString, desktop);
    QFETCH(QString, schema);
    QFETCH(QString, backend);
    QProcess list;
    list.start(QStringLiteral("gsettings"), { QStringLiteral("list-schemas") });
    QVERIFY(list.waitForFinished());
    if (QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(schema))
        QSKIP("the schema is installed here");
    // GLib aborts a program that opens a schema which is not installed. The full answer with the
    // backend's name therefore shows that the helper looked first and lived on to report the
    // failure.
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, gsettingsEnv(desktop)).output, QStringLiteral("0 ") + backend);
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, gsettingsEnv(desktop)).output, QStringLiteral("0 ") + backend);
}

bool TestWallpaper::startPrivateBus()
{
    // xfconfd is started by the bus and keeps its files under this config home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Goes into the environment of the bus and not of the helper, because a service started by the
    // bus inherits its environment from there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp_.filePath(QStringLiteral("xfconf-config")));
    return bus_.start(env);
}

// Points a client at the private bus, so that it cannot reach a desktop the developer is running.
// XDG_CONFIG_HOME is left as inherited; the LXQt cases put in a folder of their own.
QProcessEnvironment TestWallpaper::busEnv(const QString& desktop) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp_.filePath(QStringLiteral("cache")));
    return env;
}

QString TestWallpaper::xfconf(const QString& property) const
{
    QProcess tool;
    tool.setProcessEnvironment(busEnv(QStringLiteral("XFCE")));
    tool.start(QStringLiteral("xfconf-query"), { QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property });
    tool.waitForFinished();
    // The tool exits with an error for a property that does not exist. "<unset>" keeps that apart
    // from a property whose value is empty.
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QStringLiteral("<unset>");
}

// -n creates the property when it is missing, and a new one needs the type given with -t; the same
// call therefore serves for a first value and for a change.
bool TestWallpaper::xfconfSet(const QString& property, const QString& type, const QString& value) const
{
    QProcess tool;
    tool.setProcessEnvironment(busEnv(QStringLiteral("XFCE")));
    tool.start(QStringLiteral("xfconf-query"), { QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                                                  property, QStringLiteral("-n"), QStringLiteral("-t"), type, QStringLiteral("-s"), value });
    return tool.waitForFinished() && tool.exitCode() == 0;
}

void TestWallpaper::xfceSetsEveryBackdrop()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    QVERIFY(startPrivateBus());
    // No backdrop has been stored at this point, so there is no property to write the picture to,
    // and the change must be reported as failed.
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, busEnv(QStringLiteral("XFCE"))).output, QStringLiteral("0 xfce"));

    // Two monitors, two workspaces; the placements differ.
    const QStringList bases = { QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0"),
        QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace1"),
        QStringLiteral("/backdrop/screen0/monitorHDMI-2/workspace0"),
        QStringLiteral("/backdrop/screen0/monitorHDMI-2/workspace1") };
    // The empty entry stands for a backdrop on which image-style was not stored at all, a state
    // that has to survive as well.
    const QStringList styles = { QStringLiteral("0"), QStringLiteral("3"), QString(), QStringLiteral("1") };
    for (int i = 0; i < bases.size(); ++i) {
        QVERIFY(xfconfSet(bases[i] + QStringLiteral("/last-image"), QStringLiteral("string"), QStringLiteral("/old.png")));
        if (!styles[i].isEmpty())
            QVERIFY(xfconfSet(bases[i] + QStringLiteral("/image-style"), QStringLiteral("int"), styles[i]));
    }
    // A neighbouring property that has nothing to do with the picture; it is compared at the end
    // to show that it was not written.
    QVERIFY(xfconfSet(bases[0] + QStringLiteral("/color-style"), QStringLiteral("int"), QStringLiteral("2")));

    const QString temp = SaveBmp(tmp_.filePath(QStringLiteral("lx_tesk.tmp")), Pattern({ 20, 10 }));
    // The temporary name asks for a kept copy, and the same copy has to arrive on all four
    // backdrops.
    QCOMPARE(RunHelper({ QStringLiteral("set"), temp, QString::number(WallpaperAnnounce) }, busEnv(QStringLiteral("XFCE"))).output,
        QStringLiteral("1 xfce"));
    const QString kept = xfconf(bases[0] + QStringLiteral("/last-image"));
    QVERIFY2(kept.startsWith(tmp_.filePath(QStringLiteral("cache/lumavex/"))), qPrintable(kept));
    // Just the first backdrop changes: its 0 hides the picture, so it becomes 5. The stored 3 and
    // 1 are the user's own, and the one without a value still has none.
    const QStringList stylesAfter = { QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("<unset>"), QStringLiteral("1") };
    for (int i = 0; i < bases.size(); ++i) {
        QCOMPARE(xfconf(bases[i] + QStringLiteral("/last-image")), kept);
        QCOMPARE(xfconf(bases[i] + QStringLiteral("/image-style")), stylesAfter[i]);
    }
    QCOMPARE(xfconf(bases[0] + QStringLiteral("/color-style")), QStringLiteral("2"));

    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, busEnv(QStringLiteral("XFCE"))).output, QStringLiteral("1 xfce"));
    QCOMPARE(xfconf(bases[3] + QStringLiteral("/last-image")), smallBmp_);
    // The plain picture is used where it stands, so the copy made for the temporary file has to be
    // gone.
    QVERIFY(!QFileInfo::exists(kept));
}

void TestWallpaper::xfceNoneHidesPicture()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    QVERIFY(startPrivateBus());
    const QString base = QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0");
    QVERIFY(xfconfSet(base + QStringLiteral("/last-image"), QStringLiteral("string"), smallBmp_));
    QVERIFY(xfconfSet(base + QStringLiteral("/image-style"), QStringLiteral("int"), QStringLiteral("4")));
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, busEnv(QStringLiteral("XFCE"))).output, QStringLiteral("1 xfce"));
    QCOMPARE(xfconf(base + QStringLiteral("/image-style")), QStringLiteral("0"));
    // The removal works through the style alone. The picture's name stays, and showing it again
    // takes no more than a visible style.
    QCOMPARE(xfconf(base + QStringLiteral("/last-image")), smallBmp_);
}

void TestWallpaper::xfceRemovalKeepsOwnStyles()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    QVERIFY(startPrivateBus());
    const QString centred = QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0");
    const QString tiled = QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace1");
    const QString byHand = QStringLiteral("/backdrop/screen0/monitorHDMI-2/workspace0");
    for (const QString& base : { centred, tiled, byHand })
        QVERIFY(xfconfSet(base + QStringLiteral("/last-image"), QStringLiteral("string"), smallBmp_));
    // Three different styles, so that a single remembered value put back everywhere would be
    // noticed.
    QVERIFY(xfconfSet(centred + QStringLiteral("/image-style"), QStringLiteral("int"), QStringLiteral("1")));
    QVERIFY(xfconfSet(tiled + QStringLiteral("/image-style"), QStringLiteral("int"), QStringLiteral("2")));
    QVERIFY(xfconfSet(byHand + QStringLiteral("/image-style"), QStringLiteral("int"), QStringLiteral("3")));

    QCOMPARE(RunHelper({ QStringLiteral("clear") }, busEnv(QStringLiteral("XFCE"))).output, QStringLiteral("1 xfce"));
    for (const QString& base : { centred, tiled, byHand })
        QCOMPARE(xfconf(base + QStringLiteral("/image-style")), QStringLiteral("0"));
    // The user picks a style on one backdrop while the wallpaper is removed. On that one the new
    // choice has to win over the remembered 3, while the other two get theirs back.
    QVERIFY(xfconfSet(byHand + QStringLiteral("/image-style"), QStringLiteral("int"), QStringLiteral("4")));
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, busEnv(QStringLiteral("XFCE"))).output, QStringLiteral("1 xfce"));
    QCOMPARE(xfconf(centred + QStringLiteral("/image-style")), QStringLiteral("1"));
    QCOMPARE(xfconf(tiled + QStringLiteral("/image-style")), QStringLiteral("2"));
    QCOMPARE(xfconf(byHand + QStringLiteral("/image-style")), QStringLiteral("4"));
}

void TestWallpaper::xfceNativePlacement_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<QString>("native");
    // Indexed by the number of the placement, like the tables for the other desktops. The values
    // are text because xfconf-query prints them so.
    const char* natives[] = { "1", "4", "5", "3", "2" };
    for (const auto& [name, placement] : Placements)
        QTest::newRow(name) << int(placement) << QString::fromLatin1(natives[int(placement)]);
}

void TestWallpaper::xfceNativePlacement()
{
    QFETCH(int, placement);
    QFETCH(QString, native);
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    QVERIFY(startPrivateBus());
    // A cache of its own for each row, since the memory that a placement was once chosen would
    // otherwise pass from one row to the next.
    const QTemporaryDir cache;
    QProcessEnvironment env = busEnv(QStringLiteral("XFCE"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // Two monitors with placements of the user's own.
    const QStringList bases = { QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0"),
        QStringLiteral("/backdrop/screen0/monitorHDMI-2/workspace0") };
    // Two values on purpose. In the rows where the native value is itself 3 or 2, one monitor
    // already has it, and the other still shows whether it was written.
    const QStringList own = { QStringLiteral("3"), QStringLiteral("2") };
    for (int i = 0; i < bases.size(); ++i) {
        QVERIFY(xfconfSet(bases[i] + QStringLiteral("/last-image"), QStringLiteral("string"), QStringLiteral("/old.png")));
        QVERIFY(xfconfSet(bases[i] + QStringLiteral("/image-style"), QStringLiteral("int"), own[i]));
    }
    const auto mode = WallpaperPlacement(placement);
    const bool centred = mode == WallpaperPlacement::Centred;
    QCOMPARE(RunHelper(SetWith(smallBmp_, mode), env).output, QStringLiteral("1 xfce"));
    for (int i = 0; i < bases.size(); ++i)
        QCOMPARE(xfconf(bases[i] + QStringLiteral("/image-style")), centred ? own[i] : native);
    QCOMPARE(RunHelper(SetWith(smallBmp_, WallpaperPlacement::Centred), env).output, QStringLiteral("1 xfce"));
    for (int i = 0; i < bases.size(); ++i)
        QCOMPARE(xfconf(bases[i] + QStringLiteral("/image-style")), centred ? own[i] : QStringLiteral("1"));
    // Removed and set again: the chosen one, on every monitor.
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, env).output, QStringLiteral("1 xfce"));
    QCOMPARE(RunHelper(SetWith(smallBmp_, mode), env).output, QStringLiteral("1 xfce"));
    for (int i = 0; i < bases.size(); ++i)
        QCOMPARE(xfconf(bases[i] + QStringLiteral("/image-style")), centred ? own[i] : native);
}

void TestWallpaper::kdeSendsDesktopScript()
{
    QVERIFY(startPrivateBus());
    // Nobody owns the Plasma service on the private bus yet, so the call has no receiver and the
    // change has to fail.
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, busEnv(QStringLiteral("KDE"))).output, QStringLiteral("0 kde"));

    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("plasma-double"));
    QVERIFY(bus.isConnected());
    PlasmaShellDouble plasma;
    // The object is registered before the service name. In the other order a caller could find the
    // name and no object behind it.
    QVERIFY(bus.registerObject(QStringLiteral("/PlasmaShell"), &plasma, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.plasmashell")));
    // Runs even when a check returns early. The next case uses the same connection and service
    // names, which must be free by then. plasma is declared earlier, so it still exists while it
    // is being unregistered.
    auto done = qScopeGuard([&bus] {
        bus.unregisterService(QStringLiteral("org.kde.plasmashell"));
        QDBusConnection::disconnectFromBus(QStringLiteral("plasma-double"));
    });

    // A quote in the file's name would end the string in the script and let the rest of the name
    // run as code. Encoded as an address it becomes %22.
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("kde \"quoted\".bmp")), Pattern({ 8, 8 }));
    QCOMPARE(RunHelper({ QStringLiteral("set"), path }, busEnv(QStringLiteral("KDE"))).output, QStringLiteral("1 kde"));
    QCOMPARE(plasma.scripts.size(), 1);
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    const QString script = plasma.scripts.constFirst();
    QVERIFY2(script.contains(QStringLiteral("d.wallpaperPlugin = \"org.kde.image\"")), qPrintable(script));
    QVERIFY2(script.contains(QStringLiteral("writeConfig(\"Image\", \"%1\")").arg(uri)), qPrintable(script));
    // Looks for the raw quote in front of the word, which the encoded address does not contain.
    QVERIFY2(!script.contains(QStringLiteral("\"quoted")), "the file name leaks into the script unescaped");

    QCOMPARE(RunHelper({ QStringLiteral("clear") }, busEnv(QStringLiteral("KDE"))).output, QStringLiteral("1 kde"));
    QCOMPARE(plasma.scripts.size(), 2);
    QVERIFY(plasma.scripts[1].contains(QStringLiteral("d.wallpaperPlugin = \"org.kde.color\"")));
    // A removal switches the plugin to a plain colour and must not write a picture along with it.
    QVERIFY(!plasma.scripts[1].contains(QStringLiteral("Image")));
}

void TestWallpaper::kdeSendsFillMode_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("fillMode");
    // Indexed by the number of the placement; the entry for centred, 6, is the one the case looks
    // for in its second script.
    const int modes[] = { 6, 1, 2, 0, 3 };
    for (const auto& [name, placement] : Placements)
        QTest::newRow(name) << int(placement) << modes[int(placement)];
}

// Sets the row's placement and then centred, and compares the two scripts. Centred names a fill
// mode only after something else was chosen; the private cache folder makes each row begin without
// such a choice.
void TestWallpaper::kdeSendsFillMode()
{
    QFETCH(int, placement);
    QFETCH(int, fillMode);
    QVERIFY(startPrivateBus());
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("plasma-double"));
    QVERIFY(bus.isConnected());
    PlasmaShellDouble plasma;
    QVERIFY(bus.registerObject(QStringLiteral("/PlasmaShell"), &plasma, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.plasmashell")));
    auto done = qScopeGuard([&bus] {
        bus.unregisterService(QStringLiteral("org.kde.plasmashell"));
        QDBusConnection::disconnectFromBus(QStringLiteral("plasma-double"));
    });
    const QTemporaryDir cache;
    QProcessEnvironment env = busEnv(QStringLiteral("KDE"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    const auto mode = WallpaperPlacement(placement);
    QCOMPARE(RunHelper(SetWith(smallBmp_, mode), env).output, QStringLiteral("1 kde"));
    QCOMPARE(RunHelper(SetWith(smallBmp_, WallpaperPlacement::Centred), env).output, QStringLiteral("1 kde"));
    QCOMPARE(plasma.scripts.size(), 2);
    const QString wanted = QStringLiteral("writeConfig(\"FillMode\", %1)").arg(fillMode);
    const QString centred = QStringLiteral("writeConfig(\"FillMode\", 6)");
    if (mode == WallpaperPlacement::Centred) {
        // Nothing chosen yet: the user's own fill mode stays.
        QVERIFY2(!plasma.scripts[0].contains(QStringLiteral("FillMode")), qPrintable(plasma.scripts[0]));
        QVERIFY2(!plasma.scripts[1].contains(QStringLiteral("FillMode")), qPrintable(plasma.scripts[1]));
    } else {
        QVERIFY2(plasma.scripts[0].contains(wanted), qPrintable(plasma.scripts[0]));
        QVERIFY2(plasma.scripts[1].contains(centred), qPrintable(plasma.scripts[1]));
    }
}

bool TestWallpaper::startSway()
{
    // The program makes its cache folder 0700 when it makes it, but keeps
    // one of its own that others may read: sway, as nobody, reads the kept
    // copies there.
    const QString kept = tmp_.filePath(QStringLiteral("sway-cache/lumavex"));
    // Made before sway starts and before the helper runs, so that the helper finds a folder of its
    // own and leaves it readable.
    QDir().mkpath(kept);
    // Qt's flags have one hexadecimal digit each for owner, current user, group and others. 0x7755
    // thus means full rights for the owner and reading and entering for the rest, the same as mode
    // 0755.
    QFile::setPermissions(kept, QFileDevice::Permissions(0x7755));
    return sway_.start();
}

// Leaves out the desktop's name, so that sway is found by its socket alone. The cache folder is
// the one startSway has prepared.
QProcessEnvironment TestWallpaper::swayEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.insert(QStringLiteral("SWAYSOCK"), sway_.socket());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp_.filePath(QStringLiteral("sway-cache")));
    return env;
}

void TestWallpaper::swayCentresPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "plain.bmp";
    // If the name reached a shell or sway's parser unquoted, the touch commands inside would leave
    // files behind, which the case looks for at its end.
    QTest::newRow("shell and sway syntax") << "a b;c,'d\"$(touch pwned)`touch pwned2`[x]{y}*?~#&|<>!%^=@\\.bmp";
    QTest::newRow("japanese, blanks") << "壁紙 の 1.bmp";
    // A line break would end a sway command in the middle, so this file cannot be named directly
    // and is shown through a copy with a plain name.
    QTest::newRow("line break, copied first") << "two\nlines.bmp";
    QTest::newRow("starts with a dash") << "-c.bmp";
}

void TestWallpaper::swayCentresPicture()
{
    QFETCH(QString, name);
    if (!HeadlessSway::installed())
        QSKIP("sway or grim is not installed");
    // On failure the message is sway's own log, read from the temporary folder.
    QVERIFY2(startSway(), qPrintable(QString::fromUtf8(fileBytes(tmp_.filePath(QStringLiteral("sway.log"))))));
    // Even margins: swaybg places a centred picture at whole pixels then.
    const QImage image = Pattern({ 300, 200 }, name.size());
    // The pictures get a folder of their own, so the odd names do not mix with the files of other
    // cases.
    const QString dir = tmp_.filePath(QStringLiteral("sway-pictures"));
    QDir().mkpath(dir);
    const QString path = SaveBmp(dir + u'/' + name, image);
    QCOMPARE(RunHelper({ QStringLiteral("set"), path }, swayEnv()).output, QStringLiteral("1 sway"));
    const QSize screen = sway_.screen().size();
    QVERIFY(!screen.isEmpty());
    const QImage want = ExpectedDesktop(screen, { QRect(QPoint(), screen) }, image);
    // "1 sway" says that the command was accepted. The picture is drawn later by sway's background
    // program, hence the repeated look at the screen.
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(sway_.screen(), want), QString(), 10000);
    QVERIFY(!QFileInfo::exists(tmp_.filePath(QStringLiteral("sway-cwd/pwned"))));
    QVERIFY(!QFileInfo::exists(tmp_.filePath(QStringLiteral("sway-cwd/pwned2"))));
}

void TestWallpaper::swayKeepsCopyOfTemporaryFile()
{
    if (!HeadlessSway::installed())
        QSKIP("sway or grim is not installed");
    QVERIFY(startSway());
    const QImage image = Pattern({ 200, 100 }, 3);
    const QString temp = SaveBmp(tmp_.filePath(QStringLiteral("lx_tesk.tmp")), image);
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QCOMPARE(RunHelper({ QStringLiteral("set"), temp, QString::number(WallpaperAnnounce) }, swayEnv()).output, QStringLiteral("1 sway"));
    QVERIFY(QFile::remove(temp));
    const QString kept = tmp_.filePath(QStringLiteral("sway-cache/lumavex"));
    QCOMPARE(QDir(kept).entryList(QDir::Files).size(), 1);

    // A new output makes sway start its background program again, which
    // reads the picture once more: the kept copy, the extraction is gone.
    sway_.msg({ QStringLiteral("create_output") });
    // The output appears some time after the command, and a screenshot of it cannot be taken
    // before it is listed.
    QTRY_VERIFY_WITH_TIMEOUT(sway_.msg({ QStringLiteral("-t"), QStringLiteral("get_outputs") }).contains(QStringLiteral("HEADLESS-2")), 10000);
    const QSize screen = sway_.screen(QStringLiteral("HEADLESS-2")).size();
    QVERIFY(!screen.isEmpty());
    const QImage want = ExpectedDesktop(screen, { QRect(QPoint(), screen) }, image);
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(sway_.screen(QStringLiteral("HEADLESS-2")), want), QString(), 10000);
    // Takes the extra output away again, as the other cases capture the session's usual screen.
    sway_.msg({ QStringLiteral("output"), QStringLiteral("HEADLESS-2"), QStringLiteral("unplug") });

    // The next picture needs no copy; the old one goes.
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, swayEnv()).output, QStringLiteral("1 sway"));
    QCOMPARE(QDir(kept).entryList(QDir::Files), QStringList());
}

void TestWallpaper::swayNoneShowsBackground()
{
    if (!HeadlessSway::installed())
        QSKIP("sway or grim is not installed");
    QVERIFY(startSway());
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, swayEnv()).output, QStringLiteral("1 sway"));
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, swayEnv()).output, QStringLiteral("1 sway"));
    const QSize screen = sway_.screen().size();
    QImage black(screen, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    // The small picture was showing before, so a removal that did nothing would leave its pattern
    // in the middle.
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(sway_.screen(), black), QString(), 10000);

    // A file that cannot be used changes nothing.
    QCOMPARE(RunHelper({ QStringLiteral("set"), tmp_.filePath(QStringLiteral("missing.bmp")) }, swayEnv()).output,
        QStringLiteral("0 sway"));
    // Nothing should change, so there is no event to wait for; the pause gives a wrong change the
    // time to reach the screen.
    QTest::qWait(500);
    QCOMPARE(FirstDifference(sway_.screen(), black), QString());
    // Without a running sway the setting fails.
    QProcessEnvironment gone = swayEnv();
    // The variable still selects the sway backend, but no one listens at that path; the answer has
    // to name sway and report the failure.
    gone.insert(QStringLiteral("SWAYSOCK"), tmp_.filePath(QStringLiteral("no-such.sock")));
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, gone).output, QStringLiteral("0 sway"));
}

namespace {

// The folder "lxqt" is the profile, the same that lxqtRunningDesktopShowsPicture passes to
// pcmanfm-qt.
QString LxqtSettingsPath(const QString& configHome)
{
    return configHome + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf");
}

// Makes the missing folders first, since opening a file for writing does not create them.
bool WriteText(const QString& path, const QByteArray& text)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFile(path, text);
}

} // namespace

void TestWallpaper::swayPlacesOnEachOutput_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<QSize>("picture");
    for (const auto& [name, placement] : Placements)
        for (const auto& [picture, size] : PlacedPictures)
            QTest::addRow("%s, %s", name, picture) << int(placement) << size;
}

void TestWallpaper::swayPlacesOnEachOutput()
{
    QFETCH(int, placement);
    QFETCH(QSize, picture);
    if (!HeadlessSway::installed())
        QSKIP("sway or grim is not installed");
    QVERIFY2(startSway(), qPrintable(QString::fromUtf8(fileBytes(tmp_.filePath(QStringLiteral("sway.log"))))));
    // Two outputs of different shapes, side by side.
    const QList<std::pair<QString, QRect>> outputs = { { QStringLiteral("HEADLESS-1"), QRect(0, 0, 800, 600) },
        { QStringLiteral("HEADLESS-2"), QRect(800, 0, 640, 480) } };
    // The session may still have the second output from an earlier row, so it is created only when
    // it is not listed.
    if (!sway_.msg({ QStringLiteral("-t"), QStringLiteral("get_outputs") }).contains(outputs[1].first))
        sway_.msg({ QStringLiteral("create_output") });
    // The leading "--" ends the options of the message tool; without it, the tool would take
    // --custom for one of its own instead of passing it on to sway. The modes give the outputs the
    // sizes that SourceOf counts with.
    for (const auto& [name, rect] : outputs)
        sway_.msg({ QStringLiteral("--"), QStringLiteral("output"), name, QStringLiteral("mode"), QStringLiteral("--custom"),
            QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height()), QStringLiteral("pos"),
            QString::number(rect.x()), QString::number(rect.y()) });

    const QString dir = tmp_.filePath(QStringLiteral("sway-pictures"));
    QDir().mkpath(dir);
    const QString path = SaveBmp(dir + QStringLiteral("/grid.bmp"), Grid(picture));
    const auto mode = WallpaperPlacement(placement);
    QCOMPARE(RunHelper(SetWith(path, mode), swayEnv()).output, QStringLiteral("1 sway"));
    for (const auto& [name, rect] : outputs) {
        // Each output by itself, from its own top left.
        const QRect local(QPoint(), rect.size());
        // Returns the first mismatch as text, empty when the output is right, so that it can be
        // asked again until the drawing has caught up. name is captured by an initialiser because
        // a structured binding cannot be captured by reference before C++20.
        const auto mismatch = [&, name = name] {
            const QImage shown = sway_.screen(name);
            // Until the mode change has taken effect the capture has the old size, and reading the
            // sample points could go outside it.
            if (shown.size() != local.size())
                return QStringLiteral("%1 is %2x%3").arg(name).arg(shown.width()).arg(shown.height());
            for (const QPoint& p : SamplePoints(local)) {
                // local begins at (0, 0), since the capture holds one output alone; its position
                // in the layout plays no part.
                const Source source = SourceOf(mode, picture, local, p);
                if (!ClearOfCellEdges(picture, source))
                    return QStringLiteral("(%1,%2) is too near a cell's edge to check").arg(p.x()).arg(p.y());
                const QRgb want = source.at ? CellAt(picture, *source.at) : qRgb(0, 0, 0);
                if (!NearColour(shown.pixel(p), want))
                    return QStringLiteral("%1 (%2,%3) is %4, expected %5").arg(name).arg(p.x()).arg(p.y())
                        .arg(shown.pixel(p) & 0xffffff, 6, 16, QLatin1Char('0')).arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
            }
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(mismatch(), QString(), 10000);
    }
}

void TestWallpaper::lxqtSettingsFileWithoutDesktop()
{
    // No pcmanfm-qt on this bus: the settings file is edited.
    QVERIFY(startPrivateBus());
    const QString config = tmp_.filePath(QStringLiteral("lxqt-file"));
    const QString settings = LxqtSettingsPath(config);
    // Holds more than the two keys that change: other sections, a list value and empty lines, so
    // that an editor which rewrites the whole file would be found out.
    const QByteArray before = "[Behavior]\nSingleClick=true\n\n[Desktop]\nBgColor=#123456\nWallpaper=/old.png\n"
                              "WallpaperMode=stretch\nWorkAreaMargins=12, 12, 12, 12\n\n[Window]\nFixedWidth=640\n";
    QVERIFY(WriteText(settings, before));
    QProcessEnvironment env = busEnv(QStringLiteral("LXQt"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

    // Hex digits after a non-ASCII letter, and the characters INI quotes.
    const QString path = SaveBmp(tmp_.filePath(QStringLiteral("壁紙5f a,b;c=d \"q\" \\ x.bmp")), Pattern({ 16, 8 }));
    QCOMPARE(RunHelper({ QStringLiteral("set"), path }, env).output, QStringLiteral("1 lxqt"));
    {
        // Read with Qt's own INI parser, to see that the quoting of the odd name is undone to
        // exactly the same path.
        QSettings read(settings, QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("Desktop/Wallpaper")).toString(), path);
        QCOMPARE(read.value(QStringLiteral("Desktop/WallpaperMode")).toString(), QStringLiteral("center"));
        // The margins are a comma-separated list; had the line been rewritten as one quoted
        // string, a single element would come back.
        QCOMPARE(read.value(QStringLiteral("Desktop/WorkAreaMargins")).toStringList().size(), 4);
    }
    // Every other line stays as it was.
    QStringList lines = QString::fromUtf8(fileBytes(settings)).split(u'\n');
    QStringList expected = QString::fromUtf8(before).split(u'\n');
    // The same number of lines shows that the two keys were replaced where they stood and not
    // added a second time.
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Both Wallpaper and WallpaperMode begin with this word, so one test leaves out the two
        // lines that may differ.
        if (!lines[i].startsWith(QStringLiteral("Wallpaper")))
            QCOMPARE(lines[i], expected[i]);
    }

    QCOMPARE(RunHelper({ QStringLiteral("clear") }, env).output, QStringLiteral("1 lxqt"));
    {
        QSettings read(settings, QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("Desktop/WallpaperMode")).toString(), QStringLiteral("none"));
        // A removal changes the mode and keeps the picture's path.
        QCOMPARE(read.value(QStringLiteral("Desktop/Wallpaper")).toString(), path);
    }

    // No file yet: one is made with the section.
    QVERIFY(QFile::remove(settings));
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, env).output, QStringLiteral("1 lxqt"));
    // The exact text, so that no extra key or line appears in a file that the program made itself.
    QCOMPARE(QString::fromUtf8(fileBytes(settings)),
        QStringLiteral("[Desktop]\nWallpaper=%1\nWallpaperMode=center\n").arg(smallBmp_));
}

void TestWallpaper::lxqtSettingsFileGetsMode_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<QString>("mode");
    // Indexed by the number of the placement, in the words the settings file uses.
    const char* modes[] = { "center", "fit", "zoom", "stretch", "tile" };
    for (const auto& [name, placement] : Placements)
        QTest::newRow(name) << int(placement) << QString::fromLatin1(modes[int(placement)]);
}

void TestWallpaper::lxqtSettingsFileGetsMode()
{
    QFETCH(int, placement);
    QFETCH(QString, mode);
    // No pcmanfm-qt on this bus: its settings file gets the mode.
    QVERIFY(startPrivateBus());
    const QTemporaryDir config;
    QVERIFY(WriteText(LxqtSettingsPath(config.path()), "[Desktop]\nWallpaperMode=stretch\n"));
    QProcessEnvironment env = busEnv(QStringLiteral("LXQt"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QCOMPARE(RunHelper(SetWith(smallBmp_, WallpaperPlacement(placement)), env).output, QStringLiteral("1 lxqt"));
    QSettings read(LxqtSettingsPath(config.path()), QSettings::IniFormat);
    // The file began with "stretch", and the row for centred still expects "center". Unlike the
    // GSettings, Xfce and Plasma cases, this one does not keep the user's own mode.
    QCOMPARE(read.value(QStringLiteral("Desktop/WallpaperMode")).toString(), mode);
}

void TestWallpaper::lxqtUnreadableSettingsFileLeftAlone_data()
{
    QTest::addColumn<bool>("fifo"); // else a file too large to be pcmanfm-qt's
    QTest::newRow("a FIFO, which would block a plain open") << true;
    QTest::newRow("17 MB, more than is ever read") << false;
}

// A settings file that cannot be read whole is never replaced by what was
// read of it with our two keys: the change fails and the file stays as it was.
void TestWallpaper::lxqtUnreadableSettingsFileLeftAlone()
{
    QFETCH(bool, fifo);
    QVERIFY(startPrivateBus()); // no pcmanfm-qt on it: the file would be edited
    const QTemporaryDir config;
    const QString settings = LxqtSettingsPath(config.path());
    // 17 * 1,048,576 = 17,825,792 bytes. The size is compared afterwards, so even a cut or an
    // appended line would be seen.
    constexpr qint64 Large = 17 << 20;
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    if (fifo) {
        // No one writes to this pipe, so a plain open for reading would wait for ever and the
        // helper would be killed after its minute.
        QCOMPARE(mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    } else {
        QFile large(settings);
        // Growing an empty file fills it with zeros without storing them, so the row costs next to
        // no disk space.
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(Large)); // made here, sparse
    }
    QProcessEnvironment env = busEnv(QStringLiteral("LXQt"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QCOMPARE(RunHelper({ QStringLiteral("set"), smallBmp_ }, env).output, QStringLiteral("0 lxqt"));
    QCOMPARE(RunHelper({ QStringLiteral("clear") }, env).output, QStringLiteral("0 lxqt"));
    struct stat st {};
    // lstat looks at the entry itself. A new file renamed over the pipe would show as a regular
    // file, and the check of the type below would fail.
    QCOMPARE(lstat(QFile::encodeName(settings).constData(), &st), 0);
    if (fifo) {
        QVERIFY(S_ISFIFO(st.st_mode));
    } else {
        QCOMPARE(qint64(st.st_size), Large);
        // The file held only zeros, so the section's name could have come from nowhere but the
        // program.
        QVERIFY(!fileBytes(settings).contains("[Desktop]"));
    }
}

void TestWallpaper::lxqtRunningDesktopShowsPicture()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt")).isEmpty())
        QSKIP("pcmanfm-qt is not installed");
    QVERIFY(startPrivateBus());
    const PrivateXvfb xvfb(QStringLiteral("800x600x24"));
    QVERIFY(!xvfb.name().isEmpty());
    const XServer server(xvfb.name());
    QVERIFY(server.get());
    const QString config = tmp_.filePath(QStringLiteral("lxqt-desktop"));
    const QString home = tmp_.filePath(QStringLiteral("lxqt-home"));
    QDir().mkpath(home);
    QVERIFY(WriteText(LxqtSettingsPath(config), "[Desktop]\nBgColor=#204060\nWallpaperMode=stretch\n"));
    QProcessEnvironment env = busEnv(QStringLiteral("LXQt"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
    env.insert(QStringLiteral("HOME"), home);

    // Written while no desktop runs, read by pcmanfm-qt when it starts.
    const QRect middle(300, 250, 200, 100);
    // A 200x100 picture centred on the 800x600 screen starts at (300, 250), which is exactly the
    // rectangle middle, so the comparison covers the whole picture and nothing beside it.
    const QImage first = Pattern(middle.size(), 1);
    const QString firstPath = SaveBmp(tmp_.filePath(QStringLiteral("デスク5 トップ.bmp")), first);
    // pcmanfm-qt is not on the bus yet, so this goes through the settings file, as in
    // lxqtSettingsFileWithoutDesktop.
    QCOMPARE(RunHelper({ QStringLiteral("set"), firstPath }, env).output, QStringLiteral("1 lxqt"));

    QProcess desktop;
    desktop.setProcessEnvironment(env);
    desktop.setStandardOutputFile(QProcess::nullDevice());
    desktop.setStandardErrorFile(QProcess::nullDevice());
    desktop.start(QStringLiteral("pcmanfm-qt"), { QStringLiteral("--desktop"), QStringLiteral("--profile=lxqt") });
    QVERIFY(desktop.waitForStarted());
    // Set up right after the start, so that the desktop also ends when a later check fails. It is
    // asked politely first and killed after five seconds; the last wait reaps it before its
    // QProcess is destroyed.
    auto stop = qScopeGuard([&desktop] {
        desktop.terminate();
        if (!desktop.waitForFinished(5000))
            desktop.kill();
        desktop.waitForFinished();
    });
    // Reads the root window together with the windows on it, since pcmanfm-qt draws its desktop in
    // a window. wallpaper() would look at the published pixmap instead and not at what is seen.
    const auto shown = [&server, &middle] { return server.pixels(server.root()).copy(middle); };
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(shown(), first), QString(), 20000);

    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("lxqt-probe"));
    auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("lxqt-probe")); });
    // The window can be drawn before the service name is taken. Without this wait the next change
    // might still go to the file, which a running desktop would not read again.
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QStringLiteral("org.pcmanfm.PCManFM")), 20000);

    // Now pcmanfm-qt is asked: a picture, none, and a picture again.
    const QImage second = Pattern(middle.size(), 2);
    const QString secondPath = SaveBmp(tmp_.filePath(QStringLiteral("second.bmp")), second);
    QCOMPARE(RunHelper({ QStringLiteral("set"), secondPath }, env).output, QStringLiteral("1 lxqt"));
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(shown(), second), QString(), 10000);

    QCOMPARE(RunHelper({ QStringLiteral("clear") }, env).output, QStringLiteral("1 lxqt"));
    QImage plain(middle.size(), QImage::Format_RGB32);
    // The same colour as BgColor=#204060 in the settings file, which is what remains when the
    // picture is taken away.
    plain.fill(qRgb(0x20, 0x40, 0x60));
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(shown(), plain), QString(), 10000);

    QCOMPARE(RunHelper({ QStringLiteral("set"), firstPath }, env).output, QStringLiteral("1 lxqt"));
    QTRY_COMPARE_WITH_TIMEOUT(FirstDifference(shown(), first), QString(), 10000);
}

namespace {

// An uncompressed bitmap of a pattern, written byte by byte.
QByteArray PlainBmp(int width, int height, int bits, bool topDown)
{
    // Rows are filled up to a multiple of 4 bytes. 13 pixels of 24 bits give (312 + 31) / 32 * 4 =
    // 40 bytes, 39 of them pixels and one padding.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    QByteArray pixels;
    for (int row = 0; row < height; ++row) {
        // The usual bitmap stores its bottom row first, so the rows are produced from the last to
        // the first unless topDown is set. y is the row in the picture, which keeps the pattern
        // the same in both cases.
        const int y = topDown ? row : height - 1 - row;
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            line += char(x * 7 + y);      // blue
            line += char(x * 3 ^ y * 5);  // green
            line += char(200 - x - y);    // red
            // The fourth byte is neither 0 nor 255, so a decoder that took it for transparency, or
            // copied it into the result, would not match.
            if (bits == 32)
                line += char(0x5A);       // unused in an uncompressed 32-bit bitmap
        }
        line.resize(rowBytes, '\0');
        pixels += line;
    }
    QByteArray out("BM");
    const auto put32 = [&out](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    const auto put16 = [&out](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    // File size first, counting the 54 bytes of header in front of the rows.
    put32(quint32(54 + pixels.size()));
    put32(0);
    put32(54);
    put32(40);
    put32(quint32(width));
    // A negative height is how the format says that the rows run from top to bottom.
    put32(quint32(topDown ? -height : height));
    put16(1);
    put16(quint16(bits));
    put32(0);
    put32(quint32(pixels.size()));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    return out + pixels;
}

} // namespace

// Widths 13 and 10 with 24 bits need 1 and 2 bytes of padding in a row, while rows of 32 bits need
// none. A wrong row length shifts each following row, so these small pictures are enough to show
// it.
void TestWallpaper::plainBitmapsDecodeAsTheReaderDoes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("topDown");
    QTest::newRow("24-bit, rows padded") << 13 << 7 << 24 << false;
    QTest::newRow("24-bit, top-down") << 10 << 5 << 24 << true;
    QTest::newRow("32-bit") << 9 << 6 << 32 << false;
    QTest::newRow("32-bit, top-down") << 4 << 3 << 32 << true;
    QTest::newRow("one pixel") << 1 << 1 << 24 << false;
}

void TestWallpaper::plainBitmapsDecodeAsTheReaderDoes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(bool, topDown);
    const QString path = tmp_.filePath(QStringLiteral("plain.bmp"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    const QByteArray bytes = PlainBmp(width, height, bits, topDown);
    out.write(bytes);
    out.close();
    // The size is passed along with the path, as the file check would deliver it, so the decoder
    // can compare it with what the header asks for.
    const QImage ours = DecodeWallpaper({ path, "bmp", bytes.size() });
    // Qt's own reader is the reference; it is converted because it may choose another pixel format
    // for the same colours.
    const QImage reader = QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!reader.isNull());
    QCOMPARE(ours.format(), QImage::Format_RGB32);
    QCOMPARE(ours, reader);
    // One byte short of the last row: refused, not half decoded.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 1));
    out.close();
    // The size passed is the shortened one, so the file is consistent with its description and
    // just too short for its header.
    QVERIFY(DecodeWallpaper({ path, "bmp", bytes.size() - 1 }).isNull());
}

// The two rows take different ways through the program: a picture that is enlarged as it is read,
// and one that is decoded whole before it is placed. The second has the size of the screen.
void TestWallpaper::x11PictureCutShortDuringChangeFails_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("placement");
    // Rows read as the bands are drawn, and rows read for the whole picture.
    QTest::newRow("stretched, 1920x1080") << QSize(1920, 1080) << int(WallpaperPlacement::Stretch);
    QTest::newRow("centred, 3840x2160") << QSize(3840, 2160) << int(WallpaperPlacement::Centred);
}

// Lets the helper begin to read a bitmap and shortens the file under it. The helper has to notice,
// report the failure and exit in an orderly way.
void TestWallpaper::x11PictureCutShortDuringChangeFails()
{
    QFETCH(QSize, picture);
    QFETCH(int, placement);
    const PrivateXvfb xvfb(QStringLiteral("3840x2160x24"));
    QVERIFY(!xvfb.name().isEmpty());
    const QString path = tmp_.filePath(QStringLiteral("shrinking.bmp"));
    // Large enough that reading and drawing take some time: 1920 * 3 * 1080 is over 6 million
    // bytes, the other picture four times that.
    const QByteArray bytes = PlainBmp(picture.width(), picture.height(), 24, false);
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    // The check opens the file first, the drawing second: the file is cut
    // to a quarter of its rows once the rows are being read.
    const int watch = inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Placed before the helper starts, so that neither of its two opens is missed, and after the
    // file was written and closed, so that the test's own open does not count.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN) >= 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(Helper, SetWith(path, WallpaperPlacement(placement)));
    int opens = 0;
    while (opens < 2) {
        pollfd ready { watch, POLLIN, 0 };
        // With a limit of 20 seconds a helper that opens the file once ends as a failed check and
        // not as a test that hangs.
        QVERIFY2(::poll(&ready, 1, 20000) == 1, "the helper did not open the picture twice");
        // The records are read in place through a pointer to inotify_event, so the buffer needs
        // that type's alignment.
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        QVERIFY(got > 0);
        // One read may deliver several events. Each is followed by len bytes for a name, so the
        // step to the next is the size of the record plus that length.
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opens += (event->mask & IN_OPEN) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // 1920x1080 has 6,220,800 bytes of rows, of which a quarter, 1,555,200, stays behind the
    // header. truncate works on the file itself and not on a new one of the same name, so the
    // helper's open descriptor sees the loss.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 54 + (bytes.size() - 54) / 4) == 0);
    QVERIFY(helper.waitForFinished(60000));
    // Touching a mapped page behind the end of a file raises SIGBUS. A helper killed by a signal
    // would not count as a normal exit.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), QStringLiteral("0 x11"));
}

void TestWallpaper::plainBitmapCutShortFails_data()
{
    QTest::addColumn<bool>("enlarged");
    QTest::newRow("rows read while enlarging") << true;
    QTest::newRow("whole picture decoded") << false;
}

// The same loss as in x11PictureCutShortDuringChangeFails, but within this process and without a
// race: the file is cut between open() and the first read of the rows.
void TestWallpaper::plainBitmapCutShortFails()
{
    // Saved again in place, or its stick pulled: the file is shorter than
    // when it was opened, by many pages.
    QFETCH(bool, enlarged);
    const QString path = tmp_.filePath(QStringLiteral("cut-short.bmp"));
    const QByteArray bytes = PlainBmp(300, 400, 24, false);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    PlainBitmap plain;
    // Succeeds with the full length, so the later failure cannot come from the check made at
    // opening.
    QVERIFY(plain.open(path, bytes.size()));
    // Of 54 + 900 * 400 = 360,054 bytes 4096 remain, the header and a little more than four rows.
    QVERIFY(QFile::resize(path, 4096));
    if (!enlarged) {
        QVERIFY(plain.decode().isNull());
        return;
    }
    int bands = 0;
    QVERIFY(!EnlargeInBands(plain.rows(), QRect(0, 0, 300, 400), QSize(600, 800), [&](const QImage&, int, int) {
        ++bands;
        return true;
    }));
    // The file holds the bottom rows first, so what is left are the lowest four rows of the
    // picture. The top ones are missing already, and not even the first band may be handed out.
    QCOMPARE(bands, 0);
}

namespace {

// Appends one JPEG segment. The length is stored high byte first and counts its own two bytes: a
// body of 65 bytes gives 67, written as 00 43. A body must therefore stay below 65,534 bytes.
void Segment(QByteArray& out, uchar marker, const QByteArray& body)
{
    out += char(0xff);
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xff);
    out += body;
}

// A grey progressive JPEG of that many scans: the DC, then the AC
// coefficients again and again. The scans carry no data; the decoder reads
// zeros, every coefficient nought, and still goes over the whole picture
// for each scan.
QByteArray ProgressiveJpeg(QSize size, int scans)
{
    QByteArray out("\xff\xd8", 2);
    // A quantisation table of ones. The coefficients are nought anyway, but the decoder wants a
    // table before it accepts a scan.
    Segment(out, 0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    // Height and width go in high byte first, each in two bytes, so neither may exceed 65,535.
    const char frame[] = { 8, char(size.height() >> 8), char(size.height() & 0xff), char(size.width() >> 8),
        char(size.width() & 0xff), 1, 1, 0x11, 0 };
    Segment(out, 0xc2, QByteArray(frame, sizeof frame));
    // One code of one bit for the symbol 0: a DC difference of 0, an
    // end of block.
    for (const char table : { '\x00', '\x10' })
        Segment(out, 0xc4, QByteArray(1, table) + '\1' + QByteArray(15, '\0') + '\0');
    for (int i = 0; i < scans; ++i) {
        // The first scan covers coefficient 0 alone, the later ones 1 to 63: a progressive file
        // may not mix the first with the others in one scan.
        const char scan[] = { 1, 1, 0, char(i == 0 ? 0 : 1), char(i == 0 ? 0 : 63), 0 };
        // A scan header and nothing after it. A scan thus costs a few bytes in the file and a pass
        // over the whole picture in the decoder, which is what the limit has to hold against.
        Segment(out, 0xda, QByteArray(scan, sizeof scan));
    }
    return out + QByteArray("\xff\xd9", 2);
}

// A normal JPEG from Qt's writer, to make sure that the limit does not turn away what ordinary
// programs produce.
QByteArray QtJpeg(QSize size, bool progressive)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(Pattern(size)))
        qFatal("cannot write a JPEG");
    return buffer.data();
}

} // namespace

// decodes says whether a picture is expected and warns whether the scans come without data. The
// refused rows come near the limit in two ways, by the number of scans and by the memory for a
// large picture.
void TestWallpaper::jpegDecodeIsBounded_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("warns"); // of the scans without data, when decoded
    QTest::newRow("baseline") << QtJpeg({ 1000, 700 }, false) << true << false;
    QTest::newRow("progressive, as encoders write it") << QtJpeg({ 1000, 700 }, true) << true << false;
    // The same hollow scans as in the refused rows but few of them and a small picture, so what is
    // refused there is the amount and not the form.
    QTest::newRow("progressive, 12 scans") << ProgressiveJpeg({ 640, 480 }, 12) << true << true;
    QTest::newRow("2000 scans of 1000x1000") << ProgressiveJpeg({ 1000, 1000 }, 2000) << false << true;
    QTest::newRow("2090 scans of 8000x8000") << ProgressiveJpeg({ 8000, 8000 }, 2090) << false << true;
    // Its image alone passes the limit; its coefficients besides do not.
    QTest::newRow("8000x8000 in two scans") << ProgressiveJpeg({ 8000, 8000 }, 2) << false << true;
}

void TestWallpaper::jpegDecodeIsBounded()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, decodes);
    QFETCH(bool, warns);
    const QString path = tmp_.filePath(QStringLiteral("bounded.jpg"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(jpeg) == jpeg.size());
    out.close();
    const std::optional<WallpaperFile> file = CheckWallpaperFile(path);
    // The check has to accept the refused rows too: they are proper JPEG files by their start, and
    // the limit is applied when the picture is decoded.
    QVERIFY(file);
    // The format is told by the contents; the file's suffix is "jpg", and the name expected here
    // is "jpeg".
    QCOMPARE(file->format, QByteArray("jpeg"));
    // Has to be announced before the decoding that causes it. Qt Test fails a case whose announced
    // message does not come, so the line is left out for refused rows, where decoding may stop
    // before the warning.
    if (decodes && warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("premature end of data")));
    QCOMPARE(!DecodeWallpaper(*file).isNull(), decodes);
}

QTEST_GUILESS_MAIN(TestWallpaper)
#include "test_wallpaper.moc"
