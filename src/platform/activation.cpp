/*
 * Lets a second launch reach the running instance over the session bus. The running side exports
 * an Activator object and claims the service name in OfferActivation; incoming calls end in the
 * two callbacks kept here, g_activate and g_command. The launching side uses
 * ActivateRunningInstance to bring the other forward, or SendCommand to have it run a named action
 * and learn how that went. Both sides share the service, path, interface and refusal error name,
 * which must stay in step.
 */
#include "activation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace {

// The AppStream id; the object and interface are the ones desktop
// launchers use for single-instance programs.
const QString Service = QStringLiteral("example.lumavex.Lumavex");
const QString Path = QStringLiteral("/example/lumavex/Lumavex");
const QString Interface = QStringLiteral("org.freedesktop.Application");
constexpr int AnswerTimeoutMs = 3000;
// A command may wait on the user (a question of the change it makes).
constexpr int CommandTimeoutMs = 120000;
const QString RefusedError = QStringLiteral("example.lumavex.Lumavex.Error.Refused");

std::function<void()> g_activate;
// Returns the reason for a refusal, or an empty string when the command was carried out. Until
// OfferCommands has set it, each command is refused as "not available".
CommandHandler g_command;

class Activator : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData)
    {
        Q_UNUSED(platformData);
        if (g_activate)
            g_activate();
    }
    // Answered once the command has run: it may open windows, so it runs
    // from the event loop, not inside the bus's own dispatch.
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData)
    {
        Q_UNUSED(platformData);
        setDelayedReply(true);
        // Copied now because message() is valid only while the slot runs, and the reply is sent
        // later from the timer.
        const QDBusMessage call = message();
        // value(0) gives an invalid variant for an empty list, which ends as an empty string: the
        // same as no parameter.
        QVariant first = parameter.value(0);
        // The element may still be wrapped in its D-Bus variant or be a plain value already; both
        // end as the same string.
        if (first.canConvert<QDBusVariant>())
            first = first.value<QDBusVariant>().variant();
        const QString value = first.toString();
        QTimer::singleShot(0, this, [call, name, value] {
            const QString refusal =
                g_command ? g_command(name, value) : QStringLiteral("not available");
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.send(refusal.isEmpty() ? call.createReply()
                                       : call.createErrorReply(RefusedError, refusal));
        });
    }
};

} // namespace

bool OfferActivation(std::function<void()> activate)
{
    // Stored before the object is registered, so that the first call to arrive finds it. A later
    // OfferActivation only replaces the callback.
    g_activate = std::move(activate);
    static Activator* activator = nullptr;
    if (activator)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The object is registered before the name is claimed, so a caller that finds the name finds
    // the object as well; if the object cannot be registered, the name is not asked for.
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
    call << QVariantMap();
    // Blocks for up to three seconds. An error reply, such as nobody owning the name, and a
    // timeout both give false.
    return bus.call(call, QDBus::Block, AnswerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void OfferCommands(CommandHandler handler)
{
    g_command = std::move(handler);
}

CommandResult SendCommand(const QString& action, const QString& parameter, QString& refusal)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return CommandResult::NoBus;
    // Asked before the call, since calling a name without an owner can make the bus start the
    // service where a service file is installed.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(Service);
    if (!owned.isValid())
        return CommandResult::NoBus;
    if (!owned.value())
        return CommandResult::NoInstance;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       QStringLiteral("ActivateAction"));
    QVariantList values;
    // Wrapped so that the list goes out as an array of variants, the type ActivateAction has in
    // this interface.
    if (!parameter.isEmpty())
        values << QVariant::fromValue(QDBusVariant(parameter));
    call << action << values << QVariantMap();
    const QDBusMessage answer = bus.call(call, QDBus::Block, CommandTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return CommandResult::Done;
    // Only a refusal by the handler carries text for the user; with every other result refusal is
    // left as the caller passed it.
    if (answer.errorName() == RefusedError) {
        refusal = answer.errorMessage();
        return CommandResult::Refused;
    }
    // The instance may have quit between the ownership check and the call.
    if (answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
        return CommandResult::NoInstance;
    // A timeout does not cancel the command: the other instance may still finish it afterwards.
    return CommandResult::NoAnswer;
}

#include "activation.moc"
