#pragma once
// Calls to the desktop's services (D-Bus services, its own tools, GSettings),
// each bounded: a service that is stopped or hangs must not hold the program.
// A call without an answer in time is no refusal: it may still land.

#include "desktopresult.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <functional>

// How long one call to a desktop service may take.
constexpr int DesktopCallMs = 5000;

// The calls made while one lives share one bound, however many there are:
// one wallpaper setting ends in time even when the service stops halfway.
class DesktopCallRound {
public:
    DesktopCallRound();
    ~DesktopCallRound();
    DesktopCallRound(const DesktopCallRound&) = delete;
    DesktopCallRound& operator=(const DesktopCallRound&) = delete;
};

// A method call on the session bus; an error reply when none came in time.
// While a service has not answered an earlier call, a new one would only
// queue behind it: it fails at once, without an answer.
QDBusMessage CallDesktopService(const QDBusMessage& call);
// What a reply of CallDesktopService says.
DesktopResult ResultOf(const QDBusMessage& reply);
// Whether the name has an owner on the session bus (false without an answer).
bool DesktopServiceRuns(const QString& name);
// Runs a desktop's own tool with an argument list (never through a shell);
// done when it exited with 0 in time. One that does not end runs on in its
// lane (see RunBounded) until it ends or is killed after a while; it never
// outlives the program. A tool that failed saying lateWords in its error
// output gave up waiting for its desktop: no answer, not a refusal.
DesktopResult RunDesktopTool(const QString& program, const QStringList& arguments, const QByteArray& lateWords = {});
// Runs work for the service named by lane on a thread of its own; true when
// it ended in time, false for no answer. Work that did not end runs on
// alone, and until it ends further work of its lane fails at once: it would
// only queue behind it at the same stuck service. The work itself must end
// some time.
bool RunBounded(const QString& lane, std::function<void()> work);
