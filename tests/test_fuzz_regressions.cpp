// Inputs that the fuzz targets (fuzz/) once broke, kept in tests/data/fuzz/<reader>/
// and run through the same checks as the targets: an input dropped into
// one of those folders is a case here.

#include "fuzz_inputs.h"
#include "sound.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFuzzRegressions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Played or refused, and the next sound does not wait on it: a device
    // once opened at 20 Hz held the next sound for over a minute. The
    // deadline only tells that from a hang.
    void waveLeavesNextSoundFree(const QString& input)
    {
        PlayWaveInput(input);
        const QString next = m_dir.path() + QStringLiteral("/next.wav");
        QVERIFY(writeFile(next, WaveBytes({16, 1, 22050, false}, RampSamples(64))));
        QElapsedTimer t;
        t.start();
        QVERIFY(PlayWaveFile(next, false));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QStringLiteral("next sound waited %1 ms").arg(t.elapsed())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The readers need no display. Without a session bus, SDL's libdbus
        // would start one through the X display, and that path leaks.
        qunsetenv("DISPLAY");
        // Sound goes to a file, as in the sound test.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", (m_dir.path() + QStringLiteral("/audio.raw")).toUtf8());
    }
    void cleanupTestCase() { StopSound(); }

    void inputStaysHarmless_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("input");
        const QString root = QStringLiteral(LX_TEST_DATA "/fuzz");
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        QStringList inputs;
        while (it.hasNext())
            inputs << it.next();
        inputs.sort();
        for (const QString& input : inputs) {
            const QString rel = QDir(root).relativeFilePath(input);
            QTest::newRow(qPrintable(rel)) << rel.section(u'/', 0, 0) << input;
        }
    }
    void inputStaysHarmless()
    {
        QFETCH(QString, reader);
        QFETCH(QString, input);
        // The store writes its file back: work on a copy.
        const QString copy = m_dir.path() + u'/' + QFileInfo(input).fileName();
        QFile::remove(copy);
        QVERIFY(QFile::copy(input, copy));
        const QString out = m_dir.path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        if (reader == QLatin1String("lzh"))
            QCOMPARE(CheckLzhInput(copy, out), QString());
        else if (reader == QLatin1String("bitmap"))
            QCOMPARE(CheckBitmapInput(copy), QString());
        else if (reader == QLatin1String("ini"))
            QCOMPARE(CheckIniInput(copy), QString());
        else if (reader == QLatin1String("wave"))
            waveLeavesNextSoundFree(copy);
        else
            QFAIL("no reader of that name");
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
