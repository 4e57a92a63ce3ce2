#include "clock.h"

namespace {

std::function<QDateTime()>& Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Fixed widths, so the fields are read back by position.
constexpr auto TickFormat = "yyyy/MM/dd HH:mm:ss";

// In "2024/03/09 07:05:30", position 8 gives 9 and position 11 gives 7. Text that is no number
// gives 0.
int Field(const QString& text, int pos)
{
    return text.mid(pos, 2).trimmed().toInt();
}

} // namespace

QDateTime ClockNow()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

QString TickTimeText(const QDateTime& t)
{
    return t.toString(QLatin1StringView(TickFormat));
}

TickFields ParseTickTime(const QString& text)
{
    return {Field(text, 8), Field(text, 11), Field(text, 14), Field(text, 17)};
}

qint64 EpochMinute(const QDateTime& t)
{
    const qint64 secs = t.toSecsSinceEpoch();
    return secs >= 0 ? secs / 60 : -((-secs + 59) / 60);
}
