/*
 * Reports whether a system tray can show icons, tells one callback when that changes, and hands
 * over tray clicks made while a modal window is open. The kind of tray is settled once, at first
 * use, in the shared Watch object: a StatusNotifierItem host on D-Bus, or else, on the xcb
 * platform, the X selection owner. The presence query and the callback both read that object, so
 * they speak of the same tray. The press filter stands apart: it sits in the application's native
 * event stream and asks its own callback whether to swallow the click.
 */
#include "trayhost.h"
#include "desktopcall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

#include <cstring>

namespace {

const QString SniWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The toolkit decides once, at its first icon, whether it talks to a
// StatusNotifierItem host; the same test here tells which area to watch.
bool SniHostRegistered()
{
    if (!DesktopServiceRuns(SniWatcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(SniWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({ SniWatcher, QStringLiteral("IsStatusNotifierHostRegistered") });
    const QDBusMessage reply = CallDesktopService(get);
    // The watcher can run with no host behind it, so its property decides, not its name on the
    // bus. Get wraps the value in a D-Bus variant, hence the unwrapping; an error or empty reply
    // counts as no host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

// The XEmbed tray is whoever owns the selection _NET_SYSTEM_TRAY_Sn. Its
// window is watched for destruction; a new tray announces itself with a
// MANAGER message on the root window. A connection of its own keeps these
// events apart from the toolkit's; errors arrive as events and are dropped.
class XTrayWatch {
public:
    XTrayWatch()
    {
        int screenNo = 0;
        conn_ = xcb_connect(nullptr, &screenNo);
        // xcb_connect never returns null, so failure shows only here. The failed connection must
        // still be released, which the destructor does; ok_ stays false and every later use is
        // skipped.
        if (xcb_connection_has_error(conn_))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // Screens can only be walked in order. For display ":0.1" screenNo is 1: one step, and the
        // selection asked for below is _NET_SYSTEM_TRAY_S1.
        for (int i = 0; i < screenNo && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return;
        root_ = it.data->root;
        selection_ = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNo));
        manager_ = atom("MANAGER");
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // MANAGER messages are sent to root clients that selected StructureNotify. Event masks are
        // kept per client, so this leaves the toolkit's own mask on the root window alone.
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        findOwner();
        ok_ = true;
    }
    ~XTrayWatch()
    {
        // The notifier goes first: xcb_disconnect closes the descriptor it listens on.
        notifier_.reset();
        if (conn_)
            xcb_disconnect(conn_);
    }
    bool ok() const { return ok_; }
    // Before watch() nobody reads the events, so each call costs a round trip to the server. Once
    // the notifier exists, owner_ is kept current by readEvents().
    bool present()
    {
        // Unwatched, the answer is asked afresh.
        if (ok_ && !notifier_)
            findOwner();
        return owner_ != XCB_WINDOW_NONE;
    }

    // Keeps the pointer, not a copy: the function object must outlive this watch, and assigning a
    // new function to it takes effect without another call here.
    void watch(std::function<void(bool)>* changed)
    {
        changed_ = changed;
        if (notifier_ || !ok_)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }

private:
    xcb_atom_t atom(const std::string& name)
    {
        auto* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    void findOwner()
    {
        auto* r = xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection_),
                                                nullptr);
        // No reply, as after a lost connection, counts as no tray. xcb replies are malloc'ed and
        // belong to the caller; free accepts null.
        owner_ = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        if (owner_ != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(conn_, owner_, XCB_CW_EVENT_MASK, &mask);
            // The owner may have gone meanwhile: ask again after the request.
            auto* again = xcb_get_selection_owner_reply(
                conn_, xcb_get_selection_owner(conn_, selection_), nullptr);
            owner_ = again ? again->owner : xcb_window_t(XCB_WINDOW_NONE);
            std::free(again);
        }
        xcb_flush(conn_);
    }

    void readEvents()
    {
        // Compared once, after the whole queue is drained: a tray replaced within one batch is
        // present before and after, so nothing is reported.
        const bool before = owner_ != XCB_WINDOW_NONE;
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            // The top bit marks an event sent by another client, as MANAGER is: it arrives as 161
            // (33 + 128) and must compare equal to XCB_CLIENT_MESSAGE, 33. Errors have type 0 and
            // match neither branch.
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == owner_) {
                findOwner();
            } else if (type == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                // In a MANAGER message the second word names the selection taken; other
                // selections' managers use the same message.
                if (m->type == manager_ && m->format == 32 && m->data.data32[1] == selection_)
                    findOwner();
            }
            std::free(e);
        }
        // A dead connection's socket stays readable and would wake the notifier without end. The
        // notifier is disabled but kept, so present() goes on answering from owner_, now none.
        if (xcb_connection_has_error(conn_)) {
            notifier_->setEnabled(false);
            owner_ = XCB_WINDOW_NONE;
        }
        const bool now = owner_ != XCB_WINDOW_NONE;
        if (now != before && changed_ && *changed_)
            (*changed_)(now);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    bool ok_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(bool)>* changed_ = nullptr;
};

struct Watch {
    // Asked once and never again: sni fixes the kind of tray for the process, while sniPresent
    // follows the service. sniPresent is initialised from sni, so it must stay declared after it.
    bool sni = SniHostRegistered();
    std::unique_ptr<XTrayWatch> x;
    std::unique_ptr<QDBusServiceWatcher> bus;
    bool sniPresent = sni;
    std::function<void(bool)> changed;

    Watch()
    {
        if (!sni && QGuiApplication::platformName() == QStringLiteral("xcb"))
            x = std::make_unique<XTrayWatch>();
    }
    bool present() { return sni ? sniPresent : x && x->ok() && x->present(); }
};

Watch& TheWatch()
{
    static Watch w;
    return w;
}

} // namespace

bool TrayHostPresent()
{
    return TheWatch().present();
}

// Differs from presence: on xcb without a tray this is true, since one may start later, while on
// Wayland without a host at first use it stays false. The prefix test also covers names such as
// "wayland-egl".
bool TrayHostPossible()
{
    return TheWatch().sni || !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// The callback hears changes only, never the state at the time of the call; ask TrayHostPresent()
// for that. A second call replaces the callback and reuses the watcher. With neither kind of tray
// to watch, it is never called.
void WatchTrayHost(std::function<void(bool present)> changed)
{
    Watch& w = TheWatch();
    w.changed = std::move(changed);
    if (w.x) {
        w.x->watch(&w.changed);
        return;
    }
    if (!w.sni || w.bus)
        return;
    w.bus = std::make_unique<QDBusServiceWatcher>(
        SniWatcher, QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    // Drops repeats, so the callback hears each change once. It reads w.changed when it fires, and
    // w is static, so the captured reference stays valid.
    auto set = [&w](bool on) {
        if (w.sniPresent == on)
            return;
        w.sniPresent = on;
        if (w.changed)
            w.changed(on);
    };
    QObject::connect(w.bus.get(), &QDBusServiceWatcher::serviceRegistered, [set] { set(true); });
    QObject::connect(w.bus.get(), &QDBusServiceWatcher::serviceUnregistered, [set] { set(false); });
}

namespace {

// The XInput 2 extension's opcode: the toolkit takes its pointer through it.
uint8_t XInputOpcode()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return 0;
    static const char name[] = "XInputExtension";
    auto* r = xcb_query_extension_reply(
        x11->connection(), xcb_query_extension(x11->connection(), sizeof name - 1, name), nullptr);
    // The server assigns extension opcodes at run time. Zero is no extension's opcode, so it can
    // stand for "absent" and switches the XInput 2 branch of the filter off.
    const uint8_t opcode = r && r->present ? r->major_opcode : 0;
    std::free(r);
    return opcode;
}

// The left and the right button open the icon's menu.
bool OpensMenu(uint32_t button)
{
    return button == 1 || button == 3;
}

// Ahead of the toolkit's own handling, which would drop the press.
class ModalTrayPress : public QAbstractNativeEventFilter {
public:
    std::function<bool(unsigned long)> pressed;
    uint8_t xinput = XInputOpcode();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // With no modal window open the toolkit delivers the press itself, so the event passes
        // untouched.
        if (type != "xcb_generic_event_t" || !pressed || !QGuiApplication::modalWindow())
            return false;
        const auto* e = static_cast<const uint8_t*>(message);
        const uint8_t kind = e[0] & 0x7f;
        if (kind == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(e);
            // True stops the event before the toolkit sees it. The callback is asked only for menu
            // buttons, and by refusing a window it does not know it lets the press go on.
            return OpensMenu(press->detail) && pressed(press->event);
        }
        // An XInput 2 button press: event type at byte 8, button at 16,
        // window at 24 (the wire layout of the extension's device event).
        if (kind != XCB_GE_GENERIC || !xinput || e[1] != xinput)
            return false;
        uint16_t evtype;
        uint32_t button, window;
        // Copied out rather than cast. These fields all lie in the event's first 32 bytes, ahead
        // of the full_sequence word xcb inserts at byte 32, so the wire offsets hold.
        std::memcpy(&evtype, e + 8, 2);
        std::memcpy(&button, e + 16, 4);
        std::memcpy(&window, e + 24, 4);
        constexpr uint16_t XiButtonPress = 4;
        return evtype == XiButtonPress && OpensMenu(button) && pressed(window);
    }
};

} // namespace

void OnTrayPressWhileModal(std::function<bool(unsigned long window)> pressed)
{
    static ModalTrayPress* filter = nullptr;
    if (!qApp || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    // Installed once and kept until the process ends; later calls only swap the callback, and an
    // empty one turns the filter off.
    if (!filter) {
        filter = new ModalTrayPress;
        qApp->installNativeEventFilter(filter);
    }
    filter->pressed = std::move(pressed);
}
