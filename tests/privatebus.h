#pragma once
// A session bus of the test's own (dbus-daemon), so that services on it
// and programs that look for one another meet no other test's.

#include <QProcess>
#include <QString>

class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts it once, in the environment given (services it starts inherit it).
    bool start(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        if (!address_.isEmpty())
            return true;
        bus_.setProcessEnvironment(env);
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"),
                                                   QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted())
            return false;
        for (int i = 0; i < 100 && !bus_.canReadLine(); ++i)
            bus_.waitForReadyRead(100);
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    void stop()
    {
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            bus_.waitForFinished();
        }
        address_.clear();
    }
    qint64 pid() const { return bus_.processId(); }
    // What DBUS_SESSION_BUS_ADDRESS names; empty before the start.
    QString address() const { return address_; }

private:
    QProcess bus_;
    QString address_;
};
