// Child process of the session tests: a small XSMP session manager on
// libSM/libICE, a real protocol peer for one client at a time.
//   helper_sessionmanager
// Prints "SESSION_MANAGER=<ids>" once it listens (local connections only),
// then one line for each message of the client:
//   registered, save-done <0|1>, interact-request, interact-done <cancel 0|1>,
//   closed.
// Reads commands on standard input, one a line:
//   shutdown none | shutdown errors | shutdown any   (a logout: SaveYourself
//   with shutdown, of both kinds, with that interaction style)
// As a session manager does, it sends a new client a local save at once,
// grants every interaction request at once, sends ShutdownCancelled when
// the client cancels and Die when a shutdown's save is done. It ends when
// standard input closes, or after two minutes whatever comes.
#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

SmsConn g_client = nullptr;
bool g_shutdown = false;
bool g_cancelled = false;
std::vector<IceConn> g_connections;

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status RegisterClient(SmsConn conn, SmPointer, char* previousId)
{
    char* id = previousId ? previousId : SmsGenerateClientID(conn);
    if (!id)
        return 0;
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    Say("registered");
    // A new client is saved once at once, without asking and without ending.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    return ok;
}

void InteractRequest(SmsConn conn, SmPointer, int)
{
    Say("interact-request");
    SmsInteract(conn);
}

void InteractDone(SmsConn conn, SmPointer, Bool cancelShutdown)
{
    Say(cancelShutdown ? "interact-done 1" : "interact-done 0");
    if (cancelShutdown && g_shutdown) {
        g_cancelled = true;
        SmsShutdownCancelled(conn);
    }
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void Phase2Request(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}

void SaveYourselfDone(SmsConn conn, SmPointer, Bool success)
{
    Say(success ? "save-done 1" : "save-done 0");
    if (g_shutdown && !g_cancelled)
        SmsDie(conn);
    g_shutdown = false;
}

void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    if (conn == g_client)
        g_client = nullptr;
    Say("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
{
    if (g_client)
        return 0; // one client at a time
    g_client = conn;
    g_shutdown = g_cancelled = false;
    *mask = ~0UL;
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = Phase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    return 1;
}

// Only this machine's own sockets are listened to; no one on the network
// can become our client.
Bool LocalOnly(char* host)
{
    return host && std::strncmp(host, "local/", 6) == 0;
}

void WatchConnection(IceConn conn, IcePointer, Bool opening, IcePointer*)
{
    if (opening)
        g_connections.push_back(conn);
    else
        g_connections.erase(std::remove(g_connections.begin(), g_connections.end(), conn),
                            g_connections.end());
}

void Command(const std::string& line)
{
    const int style = line == "shutdown any"      ? SmInteractStyleAny
                      : line == "shutdown errors" ? SmInteractStyleErrors
                                                  : SmInteractStyleNone;
    if (!g_client || line.rfind("shutdown ", 0) != 0)
        return;
    g_shutdown = true;
    g_cancelled = false;
    SmsSaveYourself(g_client, SmSaveBoth, True, style, False);
}

// A connection that broke (the client ended without closing it) is closed
// here; its session manager connection goes with it.
void Process(IceConn conn)
{
    if (IceProcessMessages(conn, nullptr, nullptr) != IceProcessMessagesIOError)
        return;
    if (g_client && SmsGetIceConnection(g_client) == conn) {
        SmsCleanUp(g_client);
        g_client = nullptr;
        Say("closed");
    }
    IceSetShutdownNegotiation(conn, False);
    IceCloseConnection(conn);
}

void Accept(IceListenObj listener)
{
    IceAcceptStatus status;
    IceConn conn = IceAcceptConnection(listener, &status);
    if (!conn)
        return;
    // The set-up is read in the loop like any other message.
    if (IceConnectionStatus(conn) == IceConnectRejected)
        IceCloseConnection(conn);
}

void IgnoreIoError(IceConn) {}

} // namespace

int main()
{
    alarm(120);
    IceSetIOErrorHandler(IgnoreIoError);
    char error[256] = "";
    if (!SmsInitialize("lumavex-test", "1.0", NewClient, nullptr, LocalOnly, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], LocalOnly);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (id && std::strncmp(id, "local/", 6) == 0)
            local.push_back(listeners[i]);
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "no local listener\n");
        return 1;
    }
    char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("SESSION_MANAGER=%s\n", ids);
    std::fflush(stdout);
    std::free(ids);
    IceAddConnectionWatch(WatchConnection, nullptr);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds{{0, POLLIN, 0}};
        for (IceListenObj l : local)
            fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
        const std::vector<IceConn> open = g_connections;
        for (IceConn c : open)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char buf[256];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                // Closing the listeners removes their sockets.
                IceFreeListenObjs(count, listeners);
                return 0;
            }
            input.append(buf, size_t(n));
            for (size_t nl; (nl = input.find('\n')) != std::string::npos; input.erase(0, nl + 1))
                Command(input.substr(0, nl));
        }
        for (size_t i = 0; i < local.size(); ++i)
            if (fds[1 + i].revents)
                Accept(local[i]);
        for (size_t i = 0; i < open.size(); ++i)
            if (fds[1 + local.size() + i].revents &&
                std::find(g_connections.begin(), g_connections.end(), open[i]) != g_connections.end())
                Process(open[i]);
    }
}
