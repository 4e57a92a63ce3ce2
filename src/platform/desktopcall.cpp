#include "desktopcall.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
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

// A tool that did not end in time runs on for a while in its lane: a call
// to the same tool meanwhile would only wait for the same stuck desktop.
// Past its time it is killed, as a call on the bus ends at the bus's limit.
constexpr int StragglerMs = 25000;

// On the lane's own thread: how the tool ended.
DesktopResult RunToEnd(const QString& program, const QStringList& arguments, const QByteArray& lateWords)
{
    QProcess tool;
    // Their chatter is no message of ours; only the words that say it gave up are looked for.
    tool.setStandardOutputFile(QProcess::nullDevice());
    if (lateWords.isEmpty())
        tool.setStandardErrorFile(QProcess::nullDevice());
    // A tool left running goes with the program; the signal comes when the
    // thread that started it ends, and that thread waits for it.
    tool.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    tool.start(program, arguments);
    if (!tool.waitForFinished(StragglerMs)) {
        if (tool.error() == QProcess::FailedToStart)
            return DesktopResult::Refused;
        tool.kill();
        tool.waitForFinished(1000);
        return DesktopResult::NoAnswer;
    }
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return DesktopResult::Done;
    const bool late = !lateWords.isEmpty() && tool.readAllStandardError().contains(lateWords);
    return late ? DesktopResult::NoAnswer : DesktopResult::Refused;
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

DesktopResult ResultOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return DesktopResult::Done;
    const QString error = reply.errorName();
    const bool late = error == QDBusError::errorString(QDBusError::NoReply)
        || error == QDBusError::errorString(QDBusError::Timeout) || error == QDBusError::errorString(QDBusError::TimedOut);
    return late ? DesktopResult::NoAnswer : DesktopResult::Refused;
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

DesktopResult RunDesktopTool(const QString& program, const QStringList& arguments, const QByteArray& lateWords)
{
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return DesktopResult::Refused;
    const auto result = std::make_shared<std::atomic<DesktopResult>>(DesktopResult::NoAnswer);
    // The lane is the tool's full path: no bus name starts with "/".
    if (!RunBounded(found, [found, arguments, lateWords, result] { *result = RunToEnd(found, arguments, lateWords); }))
        return DesktopResult::NoAnswer;
    return *result;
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
