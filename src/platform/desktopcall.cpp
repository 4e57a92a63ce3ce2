#include "desktopcall.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/prctl.h>

namespace {

// The outermost round in progress; the calls are all made on one thread.
// Its time runs from its first call: decoding a picture is no call.
const DesktopCallRound* g_round = nullptr;
QDeadlineTimer g_roundEnd;

int RemainingMs()
{
    if (!g_round)
        return DesktopCallMs;
    if (g_roundEnd.isForever())
        g_roundEnd = QDeadlineTimer(DesktopCallMs);
    return int(std::clamp<qint64>(g_roundEnd.remainingTime(), 0, DesktopCallMs));
}

QDBusMessage NoAnswer(const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::NoReply, QStringLiteral("no answer in time"));
}

// The lanes whose work runs, given up or not. Never destroyed: work given
// up may still end while the process exits.
std::mutex g_lanesLock;
QSet<QString>& BusyLanes()
{
    static auto* lanes = new QSet<QString>;
    return *lanes;
}

bool TakeLane(const QString& lane)
{
    const std::lock_guard<std::mutex> hold(g_lanesLock);
    if (BusyLanes().contains(lane))
        return false;
    BusyLanes().insert(lane);
    return true;
}

void FreeLane(const QString& lane)
{
    const std::lock_guard<std::mutex> hold(g_lanesLock);
    BusyLanes().remove(lane);
}

// A tool that did not end in time runs on for a while: a call to the same
// tool meanwhile would only wait for the same stuck desktop, and fails at once.
// Past its time it is killed, as a call on the bus ends at the bus's limit.
constexpr int StragglerMs = 25000;

struct Straggler {
    std::unique_ptr<QProcess> process;
    QDeadlineTimer killAt;
};

std::map<QString, Straggler>& Stragglers()
{
    static std::map<QString, Straggler> left;
    return left;
}

// False while the tool left running from an earlier call is still within its time.
bool EndStraggler(const QString& tool)
{
    const auto it = Stragglers().find(tool);
    if (it == Stragglers().end())
        return true;
    QProcess& process = *it->second.process;
    if (!process.waitForFinished(0) && !it->second.killAt.hasExpired())
        return false;
    process.kill();
    process.waitForFinished(1000);
    Stragglers().erase(it);
    return true;
}

} // namespace

DesktopCallRound::DesktopCallRound()
{
    if (g_round)
        return;
    g_round = this;
    g_roundEnd = QDeadlineTimer(QDeadlineTimer::Forever);
}

DesktopCallRound::~DesktopCallRound()
{
    if (g_round == this)
        g_round = nullptr;
}

QDBusMessage CallDesktopService(const QDBusMessage& call)
{
    const auto reply = std::make_shared<QDBusMessage>();
    // The bus's own limit (its default) ends a call that is never answered.
    const bool answered = RunBounded(call.service(), [call, reply] {
        *reply = QDBusConnection::sessionBus().call(call, QDBus::Block);
    });
    return answered ? *reply : NoAnswer(call);
}

bool DesktopServiceRuns(const QString& name)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask.setArguments({ name });
    const QDBusMessage reply = CallDesktopService(ask);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

bool RunDesktopTool(const QString& program, const QStringList& arguments)
{
    const QString found = QStandardPaths::findExecutable(program);
    const QDeadlineTimer deadline(RemainingMs());
    if (found.isEmpty() || deadline.hasExpired() || !EndStraggler(found))
        return false;
    auto tool = std::make_unique<QProcess>();
    // Their chatter is no message of ours.
    tool->setStandardOutputFile(QProcess::nullDevice());
    tool->setStandardErrorFile(QProcess::nullDevice());
    // A tool left running goes with the program.
    tool->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    tool->start(found, arguments);
    if (!tool->waitForStarted(int(deadline.remainingTime()))) {
        tool->kill();
        tool->waitForFinished(1000);
        return false;
    }
    if (!tool->waitForFinished(int(deadline.remainingTime()))) {
        Stragglers()[found] = { std::move(tool), QDeadlineTimer(StragglerMs) };
        return false;
    }
    return tool->exitStatus() == QProcess::NormalExit && tool->exitCode() == 0;
}

bool RunBounded(const QString& lane, std::function<void()> work)
{
    const int ms = RemainingMs();
    if (ms == 0 || !TakeLane(lane))
        return false;
    struct Run {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    const auto run = std::make_shared<Run>();
    std::thread([run, lane, work = std::move(work)] {
        work();
        FreeLane(lane);
        const std::lock_guard<std::mutex> hold(run->lock);
        run->done = true;
        run->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(run->lock);
    return run->ended.wait_for(hold, std::chrono::milliseconds(ms), [&run] { return run->done; });
}
