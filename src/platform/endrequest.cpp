#include "endrequest.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler only writes a byte into this pipe; the notifier on its
// other end runs the shutdown in the event loop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;

extern "C" void NoteSignal(int)
{
    const int saved = errno;
    g_requested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

struct EndActions {
    std::function<void()> end;
    std::function<void()> askedEnd;
};

EndActions& Actions()
{
    static EndActions actions;
    return actions;
}

void End()
{
    // Once only: the shutdown may process events while it waits.
    std::function<void()> action = std::move(Actions().end);
    Actions() = {};
    if (action)
        action();
}

void AnswerSessionEnd(QSessionManager& manager)
{
    if (!Actions().askedEnd || !Actions().end || !manager.allowsInteraction()) {
        End();
        return;
    }
    // A copy: the question runs events, and the actions may change meanwhile.
    const std::function<void()> asked = Actions().askedEnd;
    asked();
    // The user kept the program: the interaction ends with the cancel
    // itself. A release first would tell the session manager to go on, and
    // the cancel would need a second interaction.
    manager.cancel();
}

void InstallSignalPipe()
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        notifier->setEnabled(false);
        End();
    });
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        sigaction(s, &sa, nullptr);
}

} // namespace

void OnEndRequest(std::function<void()> onEnd, std::function<void()> onAskedEnd)
{
    if (!qApp)
        return;
    Actions() = {std::move(onEnd), std::move(onAskedEnd)};
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    InstallSignalPipe();
    // Logout through the session manager: the data is committed and the
    // program ends before the session does.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, AnswerSessionEnd, Qt::DirectConnection);
}

bool EndRequested()
{
    return g_requested != 0;
}
