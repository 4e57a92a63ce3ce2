// The scheduler on its real timers and the real clock, sped up 60 times by
// faketime: about twelve minutes from 09:59:10 in some twelve seconds.
// Interval mode every 5 minutes with a 3-second lead: the changes come at
// 10:04:00 and 10:09:00 after three countdown ticks 950 ms apart.
//
// The test runs itself again under faketime; that child arms the scheduler,
// logs every tick and prints the log, which the parent checks. The child
// counts the calls of the real ChangeWallpaper (an empty wallpaper list, so
// the desktop is left alone).

#include "announce.h"
#include "appstate.h"
#include "change.h"
#include "clock.h"
#include "scheduler.h"

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

constexpr auto ChildVar = "LX_SCHEDULE_UNDER_FAKETIME";
const QString Start = QStringLiteral("2026-03-01 09:59:10");
const QString Format = QStringLiteral("HH:mm:ss.zzz");

// --- the child, under faketime -------------------------------------------

struct Watch {
    QStringList log;
    int changes = 0;
    int changesSeen = 0;
    qint16 countSeen = 0;
    QTimer* change = nullptr;
    QTimer* blink = nullptr;
    QDateTime tickRead; // the tick's one reading of the clock

    QString now() const { return QDateTime::currentDateTime().toString(Format); }

    QDateTime readClock()
    {
        const QDateTime t = QDateTime::currentDateTime();
        if (!tickRead.isValid())
            tickRead = t;
        return t;
    }

    // Connected after the scheduler's own slot, so it sees what the tick did.
    void afterChangeTick()
    {
        QString kind = QStringLiteral("-");
        if (changes != changesSeen)
            kind = QStringLiteral("X %1:%2").arg(App().LastHour).arg(App().LastMinute, 2, 10,
                                                                   QLatin1Char('0'));
        else if (App().AnnounceCount != countSeen)
            kind = QStringLiteral("C%1").arg(App().AnnounceCount);
        changesSeen = changes;
        countSeen = App().AnnounceCount;
        log << QStringLiteral("T %1 %2").arg(tickRead.toString(Format), kind);
        tickRead = QDateTime();
        if (!blink) {
            blink = newTimer();
            if (blink)
                QObject::connect(blink, &QTimer::timeout, [this] {
                    // Reads no clock: stamped when its picture is drawn.
                    log << "B " + now();
                });
        }
    }

    QTimer* newTimer() const
    {
        for (QTimer* t : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t != change && t != blink)
                return t;
        return nullptr;
    }
};

// The offscreen platform cannot raise windows and says so at every show.
QtMessageHandler PreviousHandler = nullptr;
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!text.contains(QLatin1String("does not support raise()")))
        PreviousHandler(type, context, text);
}

int RunChild(int argc, char** argv)
{
    PreviousHandler = qInstallMessageHandler(DropRaiseWarning);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ResetAppState();
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 5;
    a.MsgMode = 1;
    a.MsgString = 1;
    a.MsgTime = 3;
    a.LeadSeconds = 3;
    a.AutoChange = true;
    a.BmpCount = 0;
    a.BmpIndex = -1;
    InstallSchedulerHooks();
    // Shown once before the run: the first paint loads the fonts, which takes
    // long enough to matter when time runs 60 times faster.
    ShowAnnouncement(1);
    QCoreApplication::processEvents();
    HideAnnouncement();

    Watch w;
    SetClock([&w] { return w.readClock(); });
    SetChangeAction([&w] {
        ++w.changes;
        ChangeWallpaper();
    });
    const QDateTime start = QDateTime::currentDateTime();
    a.LastDay = qint16(start.date().day());
    a.LastHour = qint16(start.time().hour());
    a.LastMinute = qint16(start.time().minute());

    // Arm 0.2 s into a second. Each tick comes a little late (a fraction of a
    // millisecond, but 60 times that here, more with sanitizers) and each
    // re-arm counts from the tick, so the checks drift later into their
    // second over the run.
    while (QDateTime::currentDateTime().time().msec() / 100 != 2)
        QThread::usleep(50);
    const QList<QTimer*> before = app.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ScheduleNextTick(timChange);
    for (QTimer* t : app.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(t))
            w.change = t;
    if (!w.change)
        return 2;
    QObject::connect(w.change, &QTimer::timeout, [&w] { w.afterChangeTick(); });
    w.log << "A " + w.now();
    w.log << QStringLiteral("R %1").arg(start.toString(QStringLiteral("HH:mm:00.000")));
    w.tickRead = QDateTime();

    // Some twelve minutes from the reference (a slow start, with sanitizers,
    // can take a simulated minute).
    const QDateTime end = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()))
                              .addSecs(12 * 60);
    QTimer::singleShot(int(QDateTime::currentDateTime().msecsTo(end)), &app, &QApplication::quit);
    app.exec();
    UnloadAnnouncementWindow();
    for (const QString& line : std::as_const(w.log))
        printf("%s\n", qPrintable(line));
    return 0;
}

// --- the parent ----------------------------------------------------------

struct Entry {
    QChar what; // A armed, T change-timer tick, B blink tick
    QTime at;
    QString kind;
};

QList<Entry> Parse(const QString& out)
{
    QList<Entry> list;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() >= 2)
            list.append({f[0][0], QTime::fromString(f[1], Format), f.mid(2).join(u' ')});
    }
    return list;
}

} // namespace

class TestScheduleRealtime : public QObject {
    Q_OBJECT
private slots:
    void changesComeAtTheMinutes();
};

void TestScheduleRealtime::changesComeAtTheMinutes()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVar), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // faketime must speed up the monotonic clock too, or the timers would
    // run at the real pace.
    env.remove(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"));
    // faketime comes in by LD_PRELOAD, ahead of a sanitizer runtime.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') +
                   QStringLiteral("verify_asan_link_order=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("faketime"),
                {QStringLiteral("-f"), "@" + Start + " x60", QCoreApplication::applicationFilePath()});
    QVERIFY2(child.waitForStarted(), "faketime is needed");
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QCOMPARE(child.exitCode(), 0);
    QList<Entry> log = Parse(out);
    QVERIFY2(log.size() > 2 && log[0].what == u'A' && log[1].what == u'R', qPrintable(out));
    // Started at 09:59:10 but for the child's start-up time; the reference is
    // the minute the child took as its start.
    const QTime reference = log[1].at;
    log.remove(1);

    // A loaded machine may hold a tick back a few milliseconds, which is a
    // good part of a second here. Delays only ever lengthen a gap, so the
    // shortest gap tells the interval the timer was given.
    QStringList changes;
    QList<int> countdownGaps, blinkGaps;
    QTime countdownTick;
    QSet<int> checkedMinutes; // minutes with a check in their last seconds
    int countdownStarts = 0, waitingTicks = 0;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const Entry& e = log[i];
        if (e.what != u'T')
            continue;
        const bool counting = e.kind.startsWith(u'C'), change = e.kind.startsWith(u'X');
        if (e.at.second() >= 57)
            checkedMinutes.insert(e.at.hour() * 60 + e.at.minute());
        if (e.kind == u'-')
            ++waitingTicks;
        if (e.kind == QLatin1String("C1")) {
            ++countdownStarts;
            // At second 57, or 58 once delays have carried the checks past
            // the second's end.
            QVERIFY2(e.at.second() == 57 || e.at.second() == 58, qPrintable(out));
        } else if (counting || change) {
            countdownGaps << countdownTick.msecsTo(e.at);
        }
        if (counting) {
            countdownTick = e.at;
            if (i + 1 < log.size() && log[i + 1].what == u'B')
                blinkGaps << e.at.msecsTo(log[i + 1].at);
        }
        if (change)
            changes << e.at.toString(QStringLiteral("HH:mm:ss")) + u' ' + e.kind;
    }
    const auto shortest = [](const QList<int>& v) {
        return v.isEmpty() ? -1 : *std::min_element(v.begin(), v.end());
    };
    const QByteArray all = out.toLocal8Bit();
    QVERIFY2(reference <= QTime(10, 1), all);
    const auto changeAt = [&](int minutes) {
        const QString t = reference.addSecs(minutes * 60).toString(QStringLiteral("HH:mm"));
        return t + QStringLiteral(":00 X ") + QString::number(t.left(2).toInt()) + t.mid(2);
    };
    QCOMPARE(changes, QStringList({changeAt(5), changeAt(10)}));
    QCOMPARE(countdownStarts, 2);
    // The first check comes three seconds before the first full minute.
    QVERIFY2(log[1].what == u'T' && log[1].at.second() == 57, all);
    QVERIFY2(countdownGaps.size() >= 5, all);
    QVERIFY2(shortest(countdownGaps) >= 940 && shortest(countdownGaps) < 990, all);
    QVERIFY2(blinkGaps.size() >= 5, all);
    QVERIFY2(shortest(blinkGaps) >= 480 && shortest(blinkGaps) < 560, all);
    // Waiting, it checks once in each minute's last seconds and not every second.
    const int first = reference.hour() * 60 + reference.minute();
    for (int m = first; m < first + 12; ++m)
        QVERIFY2(checkedMinutes.contains(m), qPrintable(QString::number(m) + u'\n' + out));
    QVERIFY2(waitingTicks <= 12 + 6, all);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ChildVar))
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestScheduleRealtime t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_schedule_realtime.moc"
