#pragma once
// Every reading of the local time goes through here, so tests can put a
// clock of their own in its place.

#include <QDateTime>
#include <QString>
#include <functional>

QDateTime ClockNow();
// An empty function puts the system clock back.
void SetClock(std::function<QDateTime()> clock);

// A tick's time as the text kept in TickTime, and its fields read back.
QString TickTimeText(const QDateTime& t);
struct TickFields {
    int day = 0, hour = 0, minute = 0, second = 0;
};
TickFields ParseTickTime(const QString& text);

// Minutes since 1970, UTC: unlike the local hour and minute, they never go
// back when the clocks are put back.
qint64 EpochMinute(const QDateTime& t);
