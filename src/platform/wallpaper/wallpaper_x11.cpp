// Plain X11: the wallpaper is a pixmap on the root window, published the
// way Esetroot and feh do so that terminals and other setters find it.
// The pixmap outlives this process (RetainPermanent), so the file may be
// deleted afterwards. The desktop colour around the image is black: the
// root window's previous background cannot be read back from the server.

#include "wallpaper_backend.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <malloc.h>
#include <cerrno>
#include <sys/socket.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib's default error handler ends the process; a failed allocation must
// only fail this call. A stale id in the atoms (its client already gone)
// makes XKillClient fail, which is no failure of ours.
int XErrors = 0;
int CountXError(Display*, XErrorEvent* error)
{
    if (error->request_code != X_KillClient)
        ++XErrors;
    return 0;
}

class XErrorTrap {
public:
    XErrorTrap() : previous_(XSetErrorHandler(CountXError)) { XErrors = 0; }
    ~XErrorTrap() { XSetErrorHandler(previous_); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    bool failed(Display* display) const
    {
        XSync(display, False);
        return XErrors != 0;
    }

private:
    XErrorHandler previous_;
};

const char* const RootPixmapAtoms[] = { "_XROOTPMAP_ID", "ESETROOT_PMAP_ID" };

Pixmap ReadPixmapProperty(Display* display, Window root, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = None;
    if (XGetWindowProperty(display, root, atom, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data) == Success
        && type == XA_PIXMAP && format == 32 && count == 1)
        pixmap = *reinterpret_cast<Pixmap*>(data);
    if (data)
        XFree(data);
    return pixmap;
}

// An id left in the atoms after its client went may since belong to a new
// client (ids are handed out by range): only a pixmap that still exists is
// killed, never a window or an id that names nothing.
bool NamesAPixmap(Display* display, Drawable id)
{
    const int before = XErrors;
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool drawable = XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth) != 0;
    XWindowAttributes attributes {};
    const bool window = drawable && XGetWindowAttributes(display, id, &attributes) != 0;
    XSync(display, False);
    XErrors = before; // the probes may fail; that is their answer
    return drawable && !window;
}

// The pixmap the root shows, when it still exists; None after a new
// session began (the atom gone, or naming a pixmap freed with its server).
Pixmap LivePixmap(Display* display, Window root)
{
    const Atom atom = XInternAtom(display, RootPixmapAtoms[0], True);
    const Pixmap pixmap = atom == None ? None : ReadPixmapProperty(display, root, atom);
    return pixmap != None && NamesAPixmap(display, pixmap) ? pixmap : None;
}

// The previous setter left its pixmap behind with RetainPermanent; when both
// atoms name it, no one else uses it and its client can go.
void FreePreviousPixmap(Display* display, Window root)
{
    Pixmap found[2] = { None, None };
    for (int i = 0; i < 2; ++i) {
        const Atom atom = XInternAtom(display, RootPixmapAtoms[i], True);
        if (atom == None)
            return;
        found[i] = ReadPixmapProperty(display, root, atom);
    }
    if (found[0] != None && found[0] == found[1] && NamesAPixmap(display, found[0]))
        XKillClient(display, found[0]);
}

void PublishPixmap(Display* display, Window root, Pixmap pixmap)
{
    for (const char* name : RootPixmapAtoms) {
        const Atom atom = XInternAtom(display, name, False);
        XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pixmap), 1);
    }
}

void UnpublishPixmap(Display* display, Window root)
{
    for (const char* name : RootPixmapAtoms) {
        const Atom atom = XInternAtom(display, name, True);
        if (atom != None)
            XDeleteProperty(display, root, atom);
    }
}

QList<QRect> CrtcRects(Display* display, Window root)
{
    QList<QRect> rects;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return rects;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc && crtc->mode != None && crtc->width > 0 && crtc->height > 0)
            rects << QRect(crtc->x, crtc->y, int(crtc->width), int(crtc->height));
        if (crtc)
            XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return rects;
}

QList<QRect> MonitorRects(Display* display, Window root, const QRect& screen)
{
    QList<QRect> rects;
    int event = 0, error = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor)) {
        if (major > 1 || (major == 1 && minor >= 5)) {
            int count = 0;
            XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
            for (int i = 0; i < count; ++i)
                rects << QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
            if (monitors)
                XRRFreeMonitors(monitors);
        } else if (major == 1 && minor >= 3) {
            rects = CrtcRects(display, root);
        }
    }
    QList<QRect> visible;
    for (const QRect& rect : rects) {
        if (rect.intersects(screen))
            visible << (rect & screen);
    }
    if (visible.isEmpty())
        visible << screen;
    return visible;
}

// Pixels in the server's layout. The usual TrueColor visual at 24 or 32 bits
// takes QImage's RGB32 words as they are; anything else goes pixel by pixel.
class ServerImage {
public:
    ServerImage(Display* display, Visual* visual, int depth, const QImage& source)
    {
        image_ = source.hasAlphaChannel() ? source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                          : source.convertToFormat(QImage::Format_RGB32);
        if (visual->c_class != TrueColor)
            return;
        if (DirectLayout(display, visual, depth))
            ready_ = InitDirect(visual, depth);
        else
            ready_ = InitPixelByPixel(display, visual, depth);
    }
    ~ServerImage()
    {
        if (generic_)
            XDestroyImage(generic_);
    }
    ServerImage(const ServerImage&) = delete;
    ServerImage& operator=(const ServerImage&) = delete;

    XImage* get() { return !ready_ ? nullptr : generic_ ? generic_ : &direct_; }

private:
    static bool DirectLayout(Display* display, Visual* visual, int depth)
    {
        if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00
            || visual->blue_mask != 0xff)
            return false;
        int count = 0;
        XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
        bool bits32 = false;
        for (int i = 0; i < count; ++i)
            bits32 = bits32 || (formats[i].depth == depth && formats[i].bits_per_pixel == 32);
        if (formats)
            XFree(formats);
        return bits32;
    }

    bool InitDirect(Visual* visual, int depth)
    {
        direct_ = XImage {};
        direct_.width = image_.width();
        direct_.height = image_.height();
        direct_.format = ZPixmap;
        // constBits() keeps the shared data; the XImage only reads it.
        direct_.data = const_cast<char*>(reinterpret_cast<const char*>(image_.constBits()));
        direct_.byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
        direct_.bitmap_unit = 32;
        direct_.bitmap_bit_order = direct_.byte_order;
        direct_.bitmap_pad = 32;
        direct_.depth = depth;
        direct_.bytes_per_line = int(image_.bytesPerLine());
        direct_.bits_per_pixel = 32;
        direct_.red_mask = visual->red_mask;
        direct_.green_mask = visual->green_mask;
        direct_.blue_mask = visual->blue_mask;
        return XInitImage(&direct_) != 0;
    }

    static unsigned long Scale(int channel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return ((static_cast<unsigned long>(channel) * max + 127) / 255) << shift;
    }

    bool InitPixelByPixel(Display* display, Visual* visual, int depth)
    {
        generic_ = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(image_.width()),
            unsigned(image_.height()), 32, 0);
        if (!generic_)
            return false;
        // XDestroyImage frees the data with free().
        generic_->data = static_cast<char*>(std::malloc(size_t(generic_->bytes_per_line) * size_t(image_.height())));
        if (!generic_->data)
            return false;
        for (int y = 0; y < image_.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int x = 0; x < image_.width(); ++x) {
                const QRgb rgb = line[x];
                XPutPixel(generic_, x, y,
                    Scale(qRed(rgb), visual->red_mask) | Scale(qGreen(rgb), visual->green_mask)
                        | Scale(qBlue(rgb), visual->blue_mask));
            }
        }
        return true;
    }

    QImage image_;
    XImage direct_ {};
    XImage* generic_ = nullptr;
    bool ready_ = false;
};

// Where the picture goes on one monitor: the part of it shown, and the
// rectangle it fills there. The two sizes differ when it is scaled.
struct Placement {
    QRect source;
    QRect to;
};

QRect CentredIn(QSize size, const QRect& area)
{
    return QRect(QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), size);
}

// Centred at its own size, cut to the monitor.
Placement Centre(QSize image, const QRect& monitor)
{
    const QSize shown = image.boundedTo(monitor.size());
    return { CentredIn(shown, QRect(QPoint(), image)), CentredIn(shown, monitor) };
}

// The part of the picture with the monitor's shape, cut evenly from both sides.
QRect CoverSource(QSize image, QSize monitor)
{
    const qint64 iw = image.width(), ih = image.height(), mw = monitor.width(), mh = monitor.height();
    QSize part = image;
    if (iw * mh > mw * ih)
        part.setWidth(int(qBound<qint64>(1, (ih * mw + mh / 2) / mh, iw)));
    else
        part.setHeight(int(qBound<qint64>(1, (iw * mh + mw / 2) / mw, ih)));
    return CentredIn(part, QRect(QPoint(), image));
}

Placement PlaceOn(WallpaperPlacement mode, QSize image, const QRect& monitor)
{
    const QRect whole(QPoint(), image);
    switch (mode) {
    case WallpaperPlacement::Fit:
        return { whole, CentredIn(image.scaled(monitor.size(), Qt::KeepAspectRatio).expandedTo({ 1, 1 }), monitor) };
    case WallpaperPlacement::Fill:
        return { CoverSource(image, monitor.size()), monitor };
    case WallpaperPlacement::Stretch:
        return { whole, monitor };
    case WallpaperPlacement::Centred:
    case WallpaperPlacement::Tiled:
        break;
    }
    return Centre(image, monitor);
}

bool Enlarges(const Placement& place)
{
    return place.source.size() != place.to.size() && place.to.width() >= place.source.width()
        && place.to.height() >= place.source.height();
}

bool Scales(WallpaperPlacement mode)
{
    return mode != WallpaperPlacement::Centred && mode != WallpaperPlacement::Tiled;
}

bool EnlargesEverywhere(WallpaperPlacement mode, QSize image, const QList<QRect>& monitors)
{
    for (const QRect& monitor : monitors) {
        if (!Enlarges(PlaceOn(mode, image, monitor)))
            return false;
    }
    return true;
}

// A picture is megabytes in one request; the default socket buffer takes a
// fraction of that and costs a round of wake-ups each time it fills. The
// kernel caps the size at its own limit.
void WidenSendBuffer(Display* display)
{
    const int bytes = 8 << 20;
    setsockopt(ConnectionNumber(display), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// A connection of our own with its default screen and root window.
struct RootConnection {
    DisplayPtr display{XOpenDisplay(nullptr)};
    Display* dpy = display.get();
    int screen = dpy ? DefaultScreen(dpy) : 0;
    Window root = dpy ? RootWindow(dpy, screen) : None;
};

// Draws the picture into the new root pixmap, monitor by monitor.
struct Painter {
    Display* dpy;
    Visual* visual;
    int depth;
    Pixmap pixmap;
    GC gc;

    bool put(const QImage& image, const QRect& source, QPoint at) const
    {
        ServerImage pixels(dpy, visual, depth, image);
        XImage* x = pixels.get();
        if (!x)
            return false;
        XPutImage(dpy, pixmap, gc, x, source.x(), source.y(), at.x(), at.y(), unsigned(source.width()),
            unsigned(source.height()));
        return true;
    }

    bool place(const QImage& picture, const QList<QRect>& monitors, WallpaperPlacement mode) const
    {
        for (const QRect& monitor : monitors) {
            const Placement place = PlaceOn(mode, picture.size(), monitor);
            if (place.source.size() == place.to.size()) {
                if (!put(picture, place.source, place.to.topLeft()))
                    return false;
                continue;
            }
            if (Enlarges(place)) {
                if (!enlarge(picture, place))
                    return false;
                continue;
            }
            // Reduced for this monitor alone and freed before the next one;
            // the reduction averages, so fine detail does not flicker.
            const QImage part = place.source == picture.rect() ? picture : picture.copy(place.source);
            const QImage scaled = part.scaled(place.to.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (scaled.isNull() || !put(scaled, scaled.rect(), place.to.topLeft()))
                return false;
        }
        return true;
    }

    // Each band is sent while the next ones are drawn.
    template <typename Picture>
    bool enlarge(const Picture& picture, const Placement& place) const
    {
        return EnlargeInBands(picture, place.source, place.to.size(), [&](const QImage& band, int top, int rows) {
            return put(band, QRect(0, 0, band.width(), rows), place.to.topLeft() + QPoint(0, top));
        });
    }

    // The file's picture on every monitor. When each one enlarges a plain
    // bitmap, its rows come straight from the file: the first bands are
    // sent before the whole picture was ever read.
    bool paint(const WallpaperFile& file, const QList<QRect>& monitors, QSize screen) const
    {
        PlainBitmap plain;
        if (Scales(file.placement) && file.format == "bmp" && plain.open(file.path, file.bytes)
            && EnlargesEverywhere(file.placement, plain.size(), monitors)) {
            const PictureRows rows = plain.rows();
            for (const QRect& monitor : monitors) {
                if (!enlarge(rows, PlaceOn(file.placement, rows.size, monitor)))
                    return false;
            }
            return true;
        }
        const QImage decoded = DecodeWallpaper(file);
        if (decoded.isNull())
            return false;
        return file.placement == WallpaperPlacement::Tiled ? tile(decoded, monitors, screen)
                                                           : place(decoded, monitors, file.placement);
    }

    // From each monitor's top left: the server repeats one copy of the
    // picture, no larger than the screen needs.
    bool tile(const QImage& picture, const QList<QRect>& monitors, QSize screen) const
    {
        const QRect part(QPoint(), picture.size().boundedTo(screen));
        const Pixmap tile = XCreatePixmap(dpy, pixmap, unsigned(part.width()), unsigned(part.height()), unsigned(depth));
        const auto freeTile = qScopeGuard([this, tile] { XFreePixmap(dpy, tile); });
        const GC tileGc = XCreateGC(dpy, tile, 0, nullptr);
        const auto freeGc = qScopeGuard([this, tileGc] { XFreeGC(dpy, tileGc); });
        ServerImage pixels(dpy, visual, depth, picture);
        XImage* x = pixels.get();
        if (!x)
            return false;
        XPutImage(dpy, tile, tileGc, x, 0, 0, 0, 0, unsigned(part.width()), unsigned(part.height()));
        XSetTile(dpy, gc, tile);
        XSetFillStyle(dpy, gc, FillTiled);
        for (const QRect& monitor : monitors) {
            XSetTSOrigin(dpy, gc, monitor.x(), monitor.y());
            XFillRectangle(dpy, pixmap, gc, monitor.x(), monitor.y(), unsigned(monitor.width()), unsigned(monitor.height()));
        }
        XSetFillStyle(dpy, gc, FillSolid);
        return true;
    }
};

// What the background colour shows through: outside the monitors always,
// and inside them unless the placement covers each one whatever the picture.
QVector<QRect> Uncovered(const QRect& screen, const QList<QRect>& monitors, WallpaperPlacement placement)
{
    if (placement == WallpaperPlacement::Centred || placement == WallpaperPlacement::Fit)
        return { screen };
    QRegion open(screen);
    for (const QRect& monitor : monitors)
        open -= monitor;
    return QVector<QRect>(open.begin(), open.end());
}

// The screen and its monitors, as the picture was drawn on them.
struct Layout {
    QRect screen;
    QList<QRect> monitors;
    bool operator==(const Layout&) const = default;
};

Layout CurrentLayout(Display* dpy, int screen, Window root)
{
    const QRect bounds(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    return { bounds, MonitorRects(dpy, root, bounds) };
}

// RandR and the root window's size, watched on a connection of our own.
// A burst of events (xrandr sends several) calls changed once, after a
// quiet moment. `xrandr --setmonitor` may only resize the root.
class LayoutWatch {
public:
    explicit LayoutWatch(std::function<void()> changed)
    {
        x_ = XOpenDisplay(nullptr);
        if (!x_)
            return;
        const Window root = DefaultRootWindow(x_);
        {
            // An error here must not reach Xlib's handler, which ends the process.
            const XErrorTrap trap;
            int event = 0, error = 0, major = 0, minor = 0;
            if (XRRQueryExtension(x_, &event, &error) && XRRQueryVersion(x_, &major, &minor))
                XRRSelectInput(x_, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
            XSelectInput(x_, root, StructureNotifyMask);
            trap.failed(x_);
        }
        // Owned by the application, so that they go before its event loop.
        quiet_ = new QTimer(QCoreApplication::instance());
        quiet_->setSingleShot(true);
        quiet_->setInterval(250);
        QObject::connect(quiet_, &QTimer::timeout, std::move(changed));
        notifier_ = new QSocketNotifier(ConnectionNumber(x_), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~LayoutWatch()
    {
        delete notifier_;
        delete quiet_;
        // Closing a connection whose server has gone would end the process.
        if (x_ && !gone_ && !serverGone())
            XCloseDisplay(x_);
    }
    LayoutWatch(const LayoutWatch&) = delete;
    LayoutWatch& operator=(const LayoutWatch&) = delete;

private:
    // Xlib ends the process when the server has gone: the socket is asked
    // first, and a closed one is left alone.
    bool serverGone() const
    {
        char byte = 0;
        const ssize_t got = recv(ConnectionNumber(x_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    void readEvents()
    {
        if (serverGone()) {
            gone_ = true;
            notifier_->setEnabled(false);
            return;
        }
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
        }
        if (quiet_)
            quiet_->start();
    }

    Display* x_ = nullptr;
    bool gone_ = false;
    QPointer<QTimer> quiet_;
    QPointer<QSocketNotifier> notifier_;
};

class X11Wallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("x11"); }

    // The root pixmap is never stored anywhere beyond the session, so both
    // update kinds do the same.
    DesktopResult show(const WallpaperFile& file, int) override { return DoneIf(paint(file)); }

    DesktopResult clear(int) override
    {
        shown_.reset();
        ours_ = None;
        ForgetShownPicture(name());
        PruneKeptWallpapers({});
        return DoneIf(clearRoot());
    }

    void repaint() override
    {
        const RootConnection x;
        if (!x.dpy)
            return;
        XClearWindow(x.dpy, x.root);
        XSync(x.dpy, False);
    }

    bool restore() override
    {
        {
            const XErrorTrap trap;
            const RootConnection x;
            if (!x.dpy || LivePixmap(x.dpy, x.root) != None)
                return false;
        }
        const std::optional<WallpaperFile> last = LastShownPicture(name());
        if (!last || !draw(*last))
            return false;
        shown_ = last;
        return true;
    }

    void followLayout() override
    {
        if (!watch_ && QCoreApplication::instance())
            watch_ = std::make_unique<LayoutWatch>([this] { layoutChanged(); });
    }

private:
    bool paint(const WallpaperFile& file)
    {
        if (!draw(file))
            return false;
        // Kept for a new layout or session: an extracted file goes at exit.
        shown_ = file;
        if (const QString kept = KeepShownPicture(name(), file); !kept.isEmpty())
            shown_->path = kept;
        return true;
    }

    // Once per new layout, and only while the root still shows our pixmap:
    // another program may have set its own since.
    void layoutChanged()
    {
        if (!shown_ || shown_->path.isEmpty() || ours_ == None)
            return;
        {
            const XErrorTrap trap;
            const RootConnection x;
            if (!x.dpy || LivePixmap(x.dpy, x.root) != ours_ || CurrentLayout(x.dpy, x.screen, x.root) == drawnOn_)
                return;
        }
        draw(*shown_);
    }

    bool draw(const WallpaperFile& file)
    {
        // Outlives the display: closing it may still report an error.
        const XErrorTrap trap;
        const RootConnection x;
        if (!x.dpy)
            return false;
        Display* dpy = x.dpy;
        const int screen = x.screen;
        const Window root = x.root;
        const int depth = DefaultDepth(dpy, screen);
        const Layout layout = CurrentLayout(dpy, screen, root);
        const QRect bounds = layout.screen;
        const QList<QRect>& monitors = layout.monitors;

        // The server allocates and paints its pixmap while the file decodes.
        WidenSendBuffer(dpy);
        const Pixmap pixmap = XCreatePixmap(dpy, root, unsigned(bounds.width()), unsigned(bounds.height()), unsigned(depth));
        const GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        const auto freeGc = qScopeGuard([dpy, gc] { XFreeGC(dpy, gc); });
        XSetForeground(dpy, gc, BlackPixel(dpy, screen));
        for (const QRect& rect : Uncovered(bounds, monitors, file.placement))
            XFillRectangle(dpy, pixmap, gc, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()));
        XFlush(dpy);

        // The decoded and scaled pictures are megabytes below the C
        // library's mapping threshold once one was freed: they would stay
        // in its heap after the change. Runs once they are gone.
        const auto release = qScopeGuard([] { malloc_trim(0); });
        // Closing the display without RetainPermanent frees the pixmap again.
        const Painter painter { dpy, DefaultVisual(dpy, screen), depth, pixmap, gc };
        if (!painter.paint(file, monitors, bounds.size()))
            return false;
        if (trap.failed(dpy))
            return false;

        FreePreviousPixmap(dpy, root);
        PublishPixmap(dpy, root, pixmap);
        XSetWindowBackgroundPixmap(dpy, root, pixmap);
        XClearWindow(dpy, root);
        XSetCloseDownMode(dpy, RetainPermanent);
        if (trap.failed(dpy))
            return false;
        ours_ = pixmap;
        drawnOn_ = layout;
        return true;
    }

    bool clearRoot()
    {
        const XErrorTrap trap;
        const RootConnection x;
        if (!x.dpy)
            return false;
        FreePreviousPixmap(x.dpy, x.root);
        UnpublishPixmap(x.dpy, x.root);
        XSetWindowBackground(x.dpy, x.root, BlackPixel(x.dpy, x.screen));
        XClearWindow(x.dpy, x.root);
        return !trap.failed(x.dpy);
    }

    std::optional<WallpaperFile> shown_;
    Pixmap ours_ = None;
    Layout drawnOn_;
    std::unique_ptr<LayoutWatch> watch_;
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeX11Wallpaper()
{
    return std::make_unique<X11Wallpaper>();
}
