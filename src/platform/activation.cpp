/*
 * Lets a second start reach the first over the session bus. The running instance exports an
 * Activator object and claims the service name; the later one calls Activate there and learns from
 * the reply whether anyone answered. Both sides must agree on the service, path and interface
 * constants.
 */
#include "activation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

namespace {

// The AppStream id; the object and interface are the ones desktop
// launchers use for single-instance programs.
const QString Service = QStringLiteral("example.lumavex.Lumavex");
const QString Path = QStringLiteral("/example/lumavex/Lumavex");
const QString Interface = QStringLiteral("org.freedesktop.Application");
constexpr int AnswerTimeoutMs = 3000;

std::function<void()> g_activate;

class Activator : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public slots:
    // The export covers scriptable slots only, so without this mark the method would not be on the
    // bus.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData)
    {
        Q_UNUSED(platformData);
        if (g_activate)
            g_activate();
    }
};

} // namespace

bool OfferActivation(std::function<void()> activate)
{
    // Stored ahead of the check below, so a repeated call replaces the callback without
    // registering again.
    g_activate = std::move(activate);
    static Activator* activator = nullptr;
    if (activator)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The object goes on the bus before the name, so a caller that finds the name can already call
    // Activate.
    activator = new Activator;
    // Never queued behind another owner: a queued name would never answer.
    return bus.registerObject(Path, activator, QDBusConnection::ExportScriptableSlots) &&
           bus.interface()
                   ->registerService(Service, QDBusConnectionInterface::DontQueueService,
                                     QDBusConnectionInterface::DontAllowReplacement)
                   .value() == QDBusConnectionInterface::ServiceRegistered;
}

bool ActivateRunningInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       QStringLiteral("Activate"));
    // The slot takes a map, so an empty one must still be sent for the signature to match.
    call << QVariantMap();
    return bus.call(call, QDBus::Block, AnswerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

#include "activation.moc"
