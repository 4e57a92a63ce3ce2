// Wave playback through SDL's disk audio driver: the device writes what it
// plays to SDL_DISKAUDIOFILE, so the tests look for the samples they wrote.
// The device opens in the wave's own format, so the samples come out
// byte for byte.

#include "sound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "testfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pseudo-random samples: a run that silence or another seed never repeats.
QByteArray Pattern(const Format& f, int ms, quint32 seed)
{
    // Bytes divided by bytes per sample: the count is of single samples, not of frames, so in
    // stereo the channels get different values.
    const qsizetype samples = f.bytesFor(ms) / (f.bits / 8);
    QByteArray out;
    // The multiplication spreads small seeds such as 1 and 2 far apart. It wraps modulo 2^32,
    // which is well defined for unsigned values.
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < samples; ++i) {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, the lowest one after two
        // steps, so they are dropped. In the float case the 16 bits kept become -32768 to 32767,
        // and dividing by 40000 keeps the samples within about -0.82 to 0.82, inside full scale.
        const quint32 r = x >> 8;
        if (f.bits == 8)
            out.append(char(r & 0xff));
        else if (f.bits == 16)
            Put<qint16>(out, qint16(r & 0xffff));
        else
            Put<float>(out, float(int(r & 0xffff) - 32768) / 40000.0f);
    }
    return out;
}

// Threads of this process whose name starts with prefix (SDL names its
// device threads "SDLAudioP<n>").
int ThreadsNamed(const QByteArray& prefix)
{
    // Linux lists each thread as a directory under /proc/self/task, with its name in comm. The
    // kernel keeps only 15 characters of a name, so a longer prefix would never match. A thread
    // that ends between the listing and the open is simply not counted.
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++n;
    }
    return n;
}

bool IsSilence(const QByteArray& bytes)
{
    // True for an empty array too, so an output file that was never created counts as silence.
    // Zero bytes are silence for 16-bit and float samples; in unsigned 8-bit data the midpoint is
    // 0x80, which this does not accept.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

// Plays generated waves through the real playback functions and searches the disk driver's output
// file for their bytes. Each case and each data row starts with the sound stopped and a new output
// file, so a match cannot stem from an earlier run. Checks on the complete output stop the sound
// or wait for the device to close first.
class TestSound : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The file that output() reads. It normally equals SDL_DISKAUDIOFILE, but some cases set the
    // two apart for a while.
    QString m_output;
    int m_run = 0;

    // Puts a wave header before the samples and returns the full path, ready for the playback
    // calls.
    QString writeWave(const QString& name, const Format& f, const QByteArray& pcm)
    {
        return writeFile(name, WaveBytes(f, pcm));
    }
    // Replaces an existing file of the same name. A failure aborts the whole run, because the
    // QVERIFY macros can only be used in functions returning void.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Affects the next opening of the device, not one already open, so it has to come before the
    // playback call whose output is wanted.
    void useOutput(const QString& path)
    {
        m_output = path;
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
    }
    // Readable while the device still writes; complete once it is closed.
    QByteArray output() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Looks for the bytes as one unbroken run: a gap or a changed sample inside the sound makes it
    // fail.
    bool outputHas(const QByteArray& pcm) const { return output().contains(pcm); }

private slots:
    // The driver must be chosen before the first playback call, since SDL reads the variable when
    // its audio starts.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        qunsetenv("SDL_DISKAUDIODELAY"); // the driver's own pace: about real time
    }

    // Qt Test calls this before each data row as well. Stopping comes first so that the next sound
    // opens a device with the new file name instead of going on with an open one.
    void init()
    {
        StopSound();
        useOutput(m_dir.filePath(QStringLiteral("out%1.raw").arg(++m_run)));
    }

    // Also runs after a failed check has left a test function early, so no sound plays on into the
    // next case.
    void cleanup() { StopSound(); }

    void waitPlaysWholeSound_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("isFloat");
        QTest::newRow("16-bit mono 22050") << 16 << 1 << 22050 << false;
        QTest::newRow("8-bit mono 22050") << 8 << 1 << 22050 << false;
        QTest::newRow("8-bit stereo 11025") << 8 << 2 << 11025 << false;
        QTest::newRow("16-bit stereo 44100") << 16 << 2 << 44100 << false;
        QTest::newRow("float stereo 48000") << 32 << 2 << 48000 << true;
    }

    void waitPlaysWholeSound()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(bool, isFloat);
        const Format f{bits, channels, rate, isFloat};
        const int ms = 300;
        const QByteArray pcm = Pattern(f, ms, 1);
        const QString path = writeWave(QStringLiteral("sync.wav"), f, pcm);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(PlayWaveFile(path, true));
        const qint64 took = clock.elapsed();
        // Returning early would cut the sound short for a caller that ends next.
        QVERIFY2(took >= ms, qPrintable(QStringLiteral("returned after %1 ms").arg(took)));
        // Closes the device, which completes the output file before it is searched.
        StopSound();
        QVERIFY(outputHas(pcm));
    }

    void asyncReturnsAndNextStopsIt()
    {
        const Format f{16, 1, 22050, false};
        // The first sound lasts 2 s, twice the limit on the call below, so a call that waited for
        // its end could not pass.
        const QByteArray first = Pattern(f, 2000, 2);
        const QByteArray second = Pattern(f, 300, 3);
        const QString firstPath = writeWave(QStringLiteral("first.wav"), f, first);
        const QString secondPath = writeWave(QStringLiteral("second.wav"), f, second);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(PlayWaveFile(firstPath, false));
        QVERIFY2(clock.elapsed() < 1000, "an asynchronous sound held the caller");
        const QByteArray start = first.left(f.bytesFor(100));
        // Only the first 100 ms are awaited, so the second sound arrives while most of the first
        // is still to come.
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(start), 5000); // plays on by itself

        QVERIFY(PlayWaveFile(secondPath, false));
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(second), 5000);
        StopSound();
        const QByteArray played = output();
        QVERIFY(played.contains(start));
        QVERIFY(played.contains(second));
        // Half of the first sound is a full second. Some of it may play beyond the 100 ms awaited
        // above before the second sound takes over, but not that much.
        QVERIFY2(!played.contains(first.left(first.size() / 2)), "the first sound was not stopped");
        QVERIFY(played.indexOf(start) < played.indexOf(second));
    }

    void syncStopsAsync()
    {
        const Format f{16, 1, 22050, false};
        const QByteArray first = Pattern(f, 2000, 4);
        const QByteArray second = Pattern(f, 200, 5);
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("a.wav"), f, first), false));
        // Makes sure the first sound is really being played; otherwise the case could pass without
        // anything having been stopped.
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(first.left(f.bytesFor(100))), 5000);
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("b.wav"), f, second), true));
        StopSound();
        QVERIFY(outputHas(second));
        // Had the first sound gone on beneath or before the second one, its first second would be
        // found in the output.
        QVERIFY(!outputHas(first.left(first.size() / 2)));
    }

    void soundsInSameFormatFollowEachOther()
    {
        const Format f{16, 2, 44100, false};
        const QByteArray one = Pattern(f, 150, 6);
        const QByteArray two = Pattern(f, 150, 7);
        // Waiting matters here: an asynchronous first sound would be stopped by the second, and
        // its pattern would not be complete.
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("one.wav"), f, one), true));
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("two.wav"), f, two), true));
        StopSound();
        const QByteArray played = output();
        QVERIFY(played.contains(one));
        QVERIFY(played.contains(two));
        // Both patterns have to be in the same file, in the order in which they were played.
        QVERIFY(played.indexOf(one) < played.indexOf(two));
    }

    void deviceClosesOnceTheSoundHasEnded_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("asynchronous") << false;
        QTest::newRow("synchronous") << true;
    }

    void deviceClosesOnceTheSoundHasEnded()
    {
        QFETCH(bool, wait);
        const Format f{16, 1, 22050, false};
        const QByteArray one = Pattern(f, 400, 15);
        const QByteArray two = Pattern(f, 200, 16);
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("one.wav"), f, one), wait));
        // Awaiting the thread first keeps the later wait for 0 from passing before a device was
        // ever open. In the synchronous row the call has already returned, so the device has to
        // stay open for a moment after the sound.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadsNamed("SDLAudio"), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(one), 5000);
        // Closed a little after the end: no thread left, nothing more written.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadsNamed("SDLAudio"), 0, 10000);
        // Taken once the thread is gone; half a second later the size must be unchanged.
        const qsizetype written = output().size();
        QTest::qWait(500);
        QCOMPARE(output().size(), written);

        // The next sound opens the device again.
        useOutput(m_dir.filePath(QStringLiteral("again%1.raw").arg(m_run)));
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("two.wav"), f, two), wait));
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(two), 5000);
        // No StopSound here: the device has to close by itself a second time.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadsNamed("SDLAudio"), 0, 10000);
    }

    void longSoundIsNotCutByTheClose()
    {
        // Longer than the linger: the close waits for the end of the sound.
        const Format f{16, 1, 22050, false};
        const QByteArray pcm = Pattern(f, 2500, 17);
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("long.wav"), f, pcm), false));
        // Waits until the device is open and writing, so that the count of 0 awaited next can only
        // mean that it has closed again.
        QTRY_VERIFY_WITH_TIMEOUT(outputHas(pcm.left(f.bytesFor(100))), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ThreadsNamed("SDLAudio"), 0, 15000);
        QVERIFY(outputHas(pcm));
    }

    void otherFormatReopensDevice_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("isFloat");
        // Each row differs from 16-bit mono 22050 in one respect.
        QTest::newRow("rate") << 16 << 1 << 44100 << false;
        QTest::newRow("sample size") << 8 << 1 << 22050 << false;
        QTest::newRow("channels") << 16 << 2 << 22050 << false;
        QTest::newRow("float") << 32 << 1 << 22050 << true;
    }

    void otherFormatReopensDevice()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(bool, isFloat);
        const Format before{16, 1, 22050, false};
        const Format after{bits, channels, rate, isFloat};
        const QByteArray one = Pattern(before, 150, 8);
        const QByteArray two = Pattern(after, 150, 9);
        // useOutput below replaces m_output, so the first name is kept for the checks at the end.
        const QString firstOutput = m_output;
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("before.wav"), before, one), true));
        // The disk driver takes its file name when a device opens.
        useOutput(m_dir.filePath(QStringLiteral("reopened%1.raw").arg(m_run)));
        // If the device stayed open, these samples would go to the first file and the search in
        // the new one would fail.
        QVERIFY(PlayWaveFile(writeWave(QStringLiteral("after.wav"), after, two), true));
        StopSound();
        QVERIFY(outputHas(two));
        // Only the reading side goes back to the first file; the environment variable can stay, as
        // nothing more is played in this case.
        m_output = firstOutput;
        QVERIFY(outputHas(one));
        QVERIFY(!outputHas(two));
    }

    void unplayableFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");

        const Format f;
        // A valid file to derive the bad ones from. Its header takes 44 bytes: RIFF header 0 to
        // 11, fmt chunk 12 to 35, data chunk header 36 to 43. The cuts and offsets below rely on
        // this layout: 30 bytes end inside fmt, 36 just before the data chunk, 40 between its name
        // and its length.
        const QByteArray good = WaveBytes(f, Pattern(f, 50, 10));
        // Overwrites as many bytes as the value has, so nothing behind it moves. The value's width
        // must therefore match the field: two bytes at 22 for the channels, four at 24 for the
        // rate.
        auto patched = [&](int offset, QByteArray value) {
            QByteArray bytes = good;
            bytes.replace(offset, value.size(), value);
            return bytes;
        };
        auto le16 = [](quint16 v) { QByteArray b; Put<quint16>(b, v); return b; };
        auto le32 = [](quint32 v) { QByteArray b; Put<quint32>(b, v); return b; };

        // For the kinds other than file the bytes are not used; the test creates the object
        // itself, or nothing at all.
        QTest::newRow("missing") << QByteArray() << "missing";
        QTest::newRow("directory") << QByteArray() << "directory";
        QTest::newRow("fifo") << QByteArray() << "fifo";
        QTest::newRow("0 bytes") << QByteArray() << "file";
        QTest::newRow("text") << QByteArray("This is not a sound.\n") << "file";
        QTest::newRow("RIFF only") << good.left(4) << "file";
        QTest::newRow("RIFF header only") << good.left(12) << "file";
        QTest::newRow("cut in fmt") << good.left(30) << "file";
        QTest::newRow("no data chunk") << good.left(36) << "file";
        QTest::newRow("cut in data header") << good.left(40) << "file";
        QTest::newRow("not WAVE") << patched(8, "AVI ") << "file";
        QTest::newRow("unknown format tag") << patched(20, le16(0x1234)) << "file";
        QTest::newRow("0 channels") << patched(22, le16(0)) << "file";
        QTest::newRow("0 Hz") << patched(24, le32(0)) << "file";
        QTest::newRow("12 bits") << patched(34, le16(12)) << "file";
        // A size this close to 2^32 catches sums that wrap: the chunk's content starts at 20, and
        // 20 + 0xfffffff0 is 4 in 32 bits, which would point back into the header.
        QTest::newRow("huge fmt chunk") << patched(16, le32(0xfffffff0u)) << "file";
        // 3.6 KB that would play for an hour.
        const Format slow{8, 1, 1, false};
        QTest::newRow("1 Hz, an hour") << WaveBytes(slow, QByteArray(3600, char(0x80))) << "file";
        const Format slow10{8, 1, 10, false};
        // One byte per sample at 10 Hz: 6001 bytes last 600.1 s. The same format with 6000 bytes
        // is accepted in tenMinutesIsStillPlayed.
        QTest::newRow("10 Hz, just over 10 minutes")
            << WaveBytes(slow10, QByteArray(6001, char(0x80))) << "file";
    }

    void unplayableFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        // The run number makes the name new for each row, so the missing file really is missing
        // and the directory or FIFO meets no older file.
        const QString path = m_dir.filePath(QStringLiteral("bad%1.wav").arg(m_run));
        if (kind == QLatin1String("file"))
            writeFile(QFileInfo(path).fileName(), bytes);
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        // Should the open block on the FIFO, a writer comes by to end it.
        std::atomic<bool> done = false;
        // Does nothing but wait for done, except in the FIFO row. There, after 3 s, it opens the
        // writing end, which releases a reader stuck in its open. With O_NONBLOCK the open fails
        // at once when no reader is there, so this thread cannot get stuck itself and tries again
        // 10 ms later.
        std::thread unblock([&] {
            const auto start = std::chrono::steady_clock::now();
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (kind != QLatin1String("fifo") || std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
                    continue;
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        QElapsedTimer clock;
        clock.start();
        // The results are only stored until the thread is joined. A failing check returns from the
        // function, and destroying a thread that is still joinable ends the process.
        const PlayResult sync = PlayWave(path, true);
        const PlayResult async = PlayWave(path, false);
        done = true;
        unblock.join();
        QVERIFY2(clock.elapsed() < 3000, "held the caller");
        QCOMPARE(sync, PlayResult::Unplayable);
        QCOMPARE(async, PlayResult::Unplayable);
        // No stand-in sound either.
        QTest::qWait(100);
        StopSound();
        QVERIFY(IsSilence(output()));
    }

    void damagedFilesNeverCrash()
    {
        // Every cut of the header, and random damage to it; under the address
        // sanitizer this catches reads past the end.
        const Format f{16, 2, 22050, false};
        const QByteArray good = WaveBytes(f, Pattern(f, 20, 11));
        const QString path = m_dir.filePath(QStringLiteral("damaged.wav"));
        // Damage may give absurd rates: keep the disk driver from pacing them.
        useOutput(QStringLiteral("/dev/null"));
        qputenv("SDL_DISKAUDIODELAY", "0");
        // A cut from 0 to 43 bytes always loses part of the 44-byte header, so each one has to be
        // refused.
        for (int cut = 0; cut < 44; ++cut) {
            writeFile(QStringLiteral("damaged.wav"), good.left(cut));
            QVERIFY2(!PlayWaveFile(path, false), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        // A fixed start value gives the same damage on each run, so a failure can be repeated.
        quint32 x = 12345;
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = good;
            for (int hit = 0; hit < 3; ++hit) {
                x = x * 1664525u + 1013904223u;
                // The position comes from bits 8 and up, the new value from the top byte. Two hits
                // may fall on the same byte.
                bytes[(x >> 8) % 44] = char(x >> 24);
            }
            // Odd rounds are also shortened to between 0 and size - 1 bytes, which combines wrong
            // length fields with missing data.
            if (round % 2)
                bytes.truncate(qsizetype((x >> 4) % quint32(bytes.size())));
            writeFile(QStringLiteral("damaged.wav"), bytes);
            // The result is ignored, because some damaged headers still describe a playable sound;
            // the point is to survive the call.
            PlayWaveFile(path, false);
        }
        StopSound();
        qunsetenv("SDL_DISKAUDIODELAY");
        const QString ok = writeWave(QStringLiteral("ok.wav"), f, Pattern(f, 20, 12));
        useOutput(m_dir.filePath(QStringLiteral("after.raw")));
        // Playback must still work after all the damaged input.
        QVERIFY(PlayWaveFile(ok, true));
    }

    void noAudioDevice_data()
    {
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QString>("output");
        // An empty output leaves SDL_DISKAUDIOFILE as init() set it.
        QTest::newRow("driver that does not exist") << QByteArray("nonexistent") << QString();
        QTest::newRow("device cannot open") << QByteArray("disk") << QStringLiteral("/nonexistent/dir/out.raw");
    }

    void noAudioDevice()
    {
        QFETCH(QByteArray, driver);
        QFETCH(QString, output);
        const Format f;
        const QByteArray pcm = Pattern(f, 100, 13);
        const QString path = writeWave(QStringLiteral("fine.wav"), f, pcm);
        qputenv("SDL_AUDIODRIVER", driver);
        // Set directly and not through useOutput, so that m_output keeps the good file name for
        // the recovery below.
        if (!output.isEmpty())
            qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        const PlayResult sync = PlayWave(path, true);
        const PlayResult async = PlayWave(path, false);
        StopSound();
        // Driver and file name are restored before the first comparison, since a failing one
        // returns at once and would leave the broken settings to the following cases.
        qputenv("SDL_AUDIODRIVER", "disk");
        useOutput(m_output);
        // Told apart from a bad file: the caller keeps the entry.
        QCOMPARE(sync, PlayResult::NoOutput);
        QCOMPARE(async, PlayResult::NoOutput);

        // Works again once a device can open.
        QVERIFY(PlayWaveFile(path, true));
        StopSound();
        QVERIFY(outputHas(pcm));
    }

    void tenMinutesIsStillPlayed()
    {
        // The longest sound that is played at all: only started here.
        const Format slow{8, 1, 10, false};
        QByteArray pcm(6000, char(0x80));
        // One sample off the 0x80 midpoint, so the data is not pure silence.
        pcm[0] = char(0x81);
        useOutput(QStringLiteral("/dev/null"));
        // 6000 bytes at 10 per second are exactly 600 s. The call must not wait, or the test would
        // take ten minutes.
        QCOMPARE(PlayWave(writeWave(QStringLiteral("ten.wav"), slow, pcm), false), PlayResult::Played);
        StopSound();
    }

    void leavesSignalHandlersAlone()
    {
        // A Ctrl+C or a TERM must still end the program. SDL only takes over
        // signals left at their default, as they are in the program.
        struct sigaction fallback {}, testInt {}, testTerm {}, intAfter {}, termAfter {};
        // The remaining fields are zero from the initialisation above: no flags. The two calls
        // that follow also save the handlers installed before, to be put back afterwards.
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGINT, &fallback, &testInt);
        sigaction(SIGTERM, &fallback, &testTerm);
        const Format f;
        // Kept in a variable and checked later, so that a failure cannot skip restoring the
        // handlers.
        const bool played = PlayWaveFile(writeWave(QStringLiteral("sig.wav"), f, Pattern(f, 50, 14)), true);
        // One call does both jobs: it puts the earlier handler back and reports the one found
        // after playback.
        sigaction(SIGINT, &testInt, &intAfter);
        sigaction(SIGTERM, &testTerm, &termAfter);
        QVERIFY(played);
        QVERIFY(intAfter.sa_handler == SIG_DFL);
        QVERIFY(termAfter.sa_handler == SIG_DFL);
    }
};

// A core application without a GUI is enough: the timed waits need an event loop, but no display.
QTEST_GUILESS_MAIN(TestSound)
#include "test_sound.moc"
