#pragma once
// An X server of the test's own (Xvfb), for a layout, a desktop or a
// display that goes away, without touching the shared one in $DISPLAY.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

class PrivateXvfb {
public:
    explicit PrivateXvfb(const QString& geometry)
    {
        xvfb_.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), geometry, QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset") });
        if (!xvfb_.waitForStarted())
            return;
        QElapsedTimer clock;
        clock.start();
        while (!xvfb_.canReadLine() && clock.elapsed() < 20000)
            xvfb_.waitForReadyRead(100);
        if (xvfb_.canReadLine())
            name_ = ':' + xvfb_.readLine().trimmed();
    }
    ~PrivateXvfb() { stop(); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // Empty when the server did not come up.
    QByteArray name() const { return name_; }
    // Ends the server now, as a display that goes away.
    void stop()
    {
        xvfb_.terminate();
        xvfb_.waitForFinished();
    }

private:
    QProcess xvfb_;
    QByteArray name_;
};

