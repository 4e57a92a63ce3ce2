// The settings store, its key catalogue, the loads and the saves.

#include "fixture.h"
#include "inifile.h"
#include "settings.h"
#include "store.h"
#include "testfiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Runs the settings code against real store files and checks what it loads, what it writes and
// what it must leave alone. Tests typically build a StoreFixture, write raw ini bytes or fill the
// shared App() state, call a load or a save, then compare App(), ReadSetting results or the file's
// bytes. Because App() and the opened store outlive a single call, ReloadSettingsStore stands
// between a save and its read-back, and ResetAppState before a second load, so that a value left
// in memory cannot pass for a stored one. The marker Lumavex=Win32 decides which way a full load
// goes: with it the program's own store is read, without it the takeover runs.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void numberForm_data();
    void numberForm();
    void catalogueRule_data();
    void catalogueRule();
    void emptyStoreGivesDefaultsAndIsStored();
    void textKeysKeptExactly();
    void takeoverFromLegacyStore();
    void markerWithOtherTextRunsTakeoverAgain();
    void listLoad_data();
    void listLoad();
    void resumeMatching_data();
    void resumeMatching();
    void deletionWalk_data();
    void deletionWalk();
    void envSaveRoundTrip();
    void lastPlacesTrimmed();
    void iniValueRoundTrip_data();
    void iniValueRoundTrip();
    void garbageStoreFiles_data();
    void garbageStoreFiles();
    void failedCommitKeepsOldFile();
    void storeThatCannotBeReadIsNeverReplaced_data();
    void storeThatCannotBeReadIsNeverReplaced();
    void unreachableStoreNeverBecomesTheSourceOfASave();
    void otherKeysKeptInFileOrder();
    void otherSectionsWrittenBackByteForByte();
    void foreignStoreKeptWhenItCannotBeSetAside();
    void reducedLoadReadsFiveKeys();
    void reducedLoadWithoutWorkingFolder();
};

// The whole text must be one decimal number, with blanks allowed around it but no tab, hex or
// trailing word. A number outside the range of a double still counts as a number: too small
// becomes 0, too large is held at 1e300 with its sign.
void TestSettings::numberForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "7" << true << 7.0;
    QTest::newRow("blanks") << " 7 " << true << 7.0;
    QTest::newRow("sign") << "-12" << true << -12.0;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("decimal") << "2.5" << true << 2.5;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1e2" << true << 100.0;
    QTest::newRow("signed exponent") << "15E-1" << true << 1.5;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("two numbers") << "1 2" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("trailing text") << "5min" << false << 0.0;
    QTest::newRow("exponent only") << "e5" << false << 0.0;
    QTest::newRow("tab") << "\t5" << false << 0.0;
    QTest::newRow("underflow") << "1e-400" << true << 0.0;
    QTest::newRow("negative underflow") << "-2.5e-999" << true << 0.0;
    // This exponent does not fit a 64-bit integer, so a parser that converts it separately must
    // cope with the overflow and still return 0, not "no number".
    QTest::newRow("underflow, long exponent") << "1e-99999999999999999999999" << true << 0.0;
    // The exponent alone could still be held by a double, but with the four decimal places the
    // value is 1e-324, which rounds to 0. Digits and exponent have to be judged together.
    QTest::newRow("small digits, large exponent") << "0.0001e-320" << true << 0.0;
    // The reverse case: 1 followed by 500 zeros is beyond a double, yet 10^500 times 10^-480 is
    // 1e20. Holding the digits at the limit before applying the exponent would give a wrong
    // result.
    QTest::newRow("many digits, small exponent") << ("1" + QString(500, u'0') + "e-480") << true
                                                 << 1e20;
    // The held value is finite, so later rounding and range limits work on it as on any other
    // number; "-1e999" for MsgString ends at -32768 that way.
    QTest::newRow("overflow") << "1e400" << true << 1e300;
    QTest::newRow("negative overflow") << "-1e400" << true << -1e300;
}

// In the rows that are no number the value column is a filler and is not compared. QCOMPARE on
// doubles allows a tiny relative difference, but against an expected 0 the result must be exactly
// 0, so the underflow rows are strict.
void TestSettings::numberForm()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    const auto v = ParseStoredNumber(text);
    QCOMPARE(v.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*v, value);
}

namespace {

// Lets the data rows name a setting by its key in the file. A new key in the catalogue rows needs
// a line here as well.
qint16 fieldOf(const QString& key)
{
    const AppState& a = App();
    if (key == u"TimeMode") return a.TimeMode;
    if (key == u"IconMode") return a.IconMode;
    if (key == u"ChangeTime1") return a.ChangeTime1;
    // Four 0/1 flags are folded back into the number the file holds, the first flag as bit 0: {1,
    // 0, 1, 1} gives 1 + 4 + 8 = 13.
    if (key == u"ChangeTime2")
        return qint16(a.ChangeTime2[0] | a.ChangeTime2[1] << 1 | a.ChangeTime2[2] << 2 |
                      a.ChangeTime2[3] << 3);
    if (key == u"SystemMode") return a.SystemMode;
    if (key == u"StartMode") return a.StartMode;
    if (key == u"MsgMode") return a.MsgMode;
    if (key == u"RanMode") return a.RanMode;
    if (key == u"RefMode") return a.RefMode;
    if (key == u"NameMode") return a.NameMode;
    if (key == u"MsgString") return a.MsgString;
    if (key == u"MsgTime") return a.MsgTime;
    if (key == u"TenmetuMode") return a.TenmetuMode;
    if (key == u"PlaceMode") return a.PlaceMode;
    if (key == u"LockMode") return a.LockMode;
    // No row expects this value, so a key missing above fails its rows instead of matching by
    // chance.
    return -9999;
}

} // namespace

// Crosses 15 keys with 11 stored texts, then adds single rows for values the grid does not reach.
// Numbers are rounded first, halves going to the even neighbour, and the range or the set of
// permitted values is applied to the rounded result.
void TestSettings::catalogueRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // "<missing>" leaves the key out
    QTest::addColumn<int>("expected");

    // Stored texts tried on every key, with the result for each key:
    // missing, "", "unknown", non-number, below, above, 2.5, -1, 70000, " 7 ",
    // and "1e-400", too small for a double: 0.
    const QStringList texts = {"<missing>", "", "unknown", "abc", "-5", "99",
                               "2.5", "-1", "70000", " 7 ", "1e-400"};
    struct Row {
        const char* key;
        // Matched to the texts by position alone. Its size must grow together with that list,
        // since the loop runs over the texts and would otherwise index past the end; an
        // initialiser left out is silently 0.
        std::array<int, 11> expected;
    };
    // The first four columns show the default, given for a missing, empty, "unknown" or
    // non-numeric text. After that the rules differ: switches and modes fall back to the default
    // when out of range, while ChangeTime1 is held within 1 to 60 and MsgTime within 1 to 5, and
    // MsgString is limited just by 16 bits. For ChangeTime2 the low four bits count: -5 ends in
    // 1011, which is 11, and 99 ends in 0011, which is 3.
    const Row rows[] = {
        {"TimeMode", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"IconMode", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"ChangeTime1", {5, 5, 5, 5, 1, 60, 2, 1, 60, 7, 1}},
        // Bits of the number: 2.5 rounds to 2 (minute 15 only), -1 is all four,
        // 70000 is held at 32767 (all four), 7 is minutes 0, 15, 30.
        {"ChangeTime2", {1, 1, 1, 1, 11, 3, 2, 15, 15, 7, 0}},
        {"SystemMode", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"StartMode", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"MsgMode", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"RanMode", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"RefMode", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"NameMode", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"MsgString", {0, 0, 0, 0, -5, 99, 2, -1, 32767, 7, 0}},
        {"MsgTime", {3, 3, 3, 3, 1, 5, 2, 1, 5, 5, 1}},
        {"TenmetuMode", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        // Five modes; anything else is the centred picture.
        {"PlaceMode", {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
        // Off unless exactly on.
        {"LockMode", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows)
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s=%s", r.key, qPrintable(texts[i]))
                << QString::fromLatin1(r.key) << texts[i] << r.expected[i];
    // The values that keep a 0/1 setting at its non-default.
    QTest::newRow("TimeMode=1") << "TimeMode" << "1" << 1;
    QTest::newRow("IconMode=0") << "IconMode" << "0" << 0;
    QTest::newRow("SystemMode=1.0") << "SystemMode" << "1.0" << 1;
    // Rounded to 0 before the check for 0 or 1, so this counts as a stored 0 and not as an invalid
    // text that would give the default 1.
    QTest::newRow("StartMode=0.4") << "StartMode" << "0.4" << 0;
    QTest::newRow("MsgMode=-0") << "MsgMode" << "-0" << 0;
    QTest::newRow("RanMode=0.5 rounds to 0") << "RanMode" << "0.5" << 0;
    // Rounds to 2, which is neither 0 nor 1, so the default applies; cutting off the fraction
    // would have given 1.
    QTest::newRow("RefMode=1.5 rounds to 2") << "RefMode" << "1.5" << 0;
    QTest::newRow("NameMode=0") << "NameMode" << "0" << 0;
    QTest::newRow("TenmetuMode=0") << "TenmetuMode" << "0" << 0;
    QTest::newRow("ChangeTime2=10") << "ChangeTime2" << "10" << 10;
    // Together with 2.5 giving 2 in the grid, this pins rounding of halves to the even neighbour:
    // rounding halves up would turn 2.5 into 3, cutting off would turn 3.5 into 3.
    QTest::newRow("ChangeTime1=3.5 rounds to 4") << "ChangeTime1" << "3.5" << 4;
    QTest::newRow("ChangeTime1=1e9") << "ChangeTime1" << "1e9" << 60;
    QTest::newRow("MsgString=-1e999") << "MsgString" << "-1e999" << -32768;
    QTest::newRow("MsgTime=4") << "MsgTime" << "4" << 4;
    QTest::newRow("PlaceMode=1") << "PlaceMode" << "1" << 1;
    QTest::newRow("PlaceMode=3") << "PlaceMode" << "3" << 3;
    QTest::newRow("PlaceMode=4") << "PlaceMode" << "4" << 4;
    QTest::newRow("PlaceMode=5") << "PlaceMode" << "5" << 0;
    // 4.5 lies above the highest mode, 4, but is accepted because the range check sees the rounded
    // 4.
    QTest::newRow("PlaceMode=4.5 rounds to 4") << "PlaceMode" << "4.5" << 4;
    QTest::newRow("PlaceMode=-0.4 rounds to 0") << "PlaceMode" << "-0.4" << 0;
    QTest::newRow("LockMode=1") << "LockMode" << "1" << 1;
}

// The marker is written first so that the load reads this store; without it the takeover would run
// and the key under test would not be taken from here.
void TestSettings::catalogueRule()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    StoreFixture fx;
    QByteArray ini = "[LX_ENV]\nLumavex=Win32\n";
    // The text goes through the store's own escaping, so that blanks such as those in " 7 " are
    // written in the file's form and not pasted in raw. A missing key gets no line at all, which
    // differs from the empty text.
    if (stored != u"<missing>")
        ini += key.toUtf8() + '=' + IniFile::escape(stored).toUtf8() + '\n';
    fx.writeIni("Lumavex", ini);
    LoadAllSettings();
    QCOMPARE(int(fieldOf(key)), expected);
}

// With no store of either program present, a full load fills App() with the defaults and also
// writes them together with the marker. An empty list is shown by an index of -1, and the window
// then does not start minimised.
void TestSettings::emptyStoreGivesDefaultsAndIsStored()
{
    StoreFixture fx;
    LoadAllSettings();
    const AppState& a = App();
    QCOMPARE(a.TimeMode, 0);
    QCOMPARE(a.IconMode, 1);
    QCOMPARE(a.ChangeTime1, 5);
    QCOMPARE(a.ChangeTime2, (std::array<qint16, 4>{1, 0, 0, 0}));
    QCOMPARE(a.StartMode, 1);
    QCOMPARE(a.MsgMode, 1);
    QCOMPARE(a.MsgTime, 3);
    QCOMPARE(a.MsgString1, QStringLiteral("まもなく"));
    QCOMPARE(a.MsgString2, QStringLiteral("です。"));
    QCOMPARE(a.TenmetuMode, 1);
    QVERIFY(a.TmpDir.isEmpty());
    QVERIFY(a.BmpFileDir.isEmpty());
    QCOMPARE(a.BmpCount, 0);
    QCOMPARE(a.BmpIndex, -1);
    QCOMPARE(a.WavIndex, -1);
    QVERIFY(!a.StartMinimized);
    // Drops what the load left in memory, so the following reads show that the defaults reached
    // the file.
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), QStringLiteral("Win32"));
    QCOMPARE(ReadSetting(SectionEnv, "ChangeTime2", true), QStringLiteral("1"));
    QCOMPARE(ReadSetting(SectionEnv, "MsgString1", true), QStringLiteral("まもなく"));
}

// The message texts keep their blanks, because these are part of what is shown, while the folder
// is trimmed. An empty message text does not survive: it reads as missing and comes back as the
// default.
void TestSettings::textKeysKeptExactly()
{
    StoreFixture fx;
    App().MsgString1 = QStringLiteral("  あと ");
    App().MsgString2 = QString();
    App().TmpDir = QStringLiteral(" /tmp/a b ");
    QVERIFY(SaveEnvSettings());
    // SaveEnvSettings does not write the marker. Without this line the load below would start a
    // takeover instead of reading the texts just saved.
    WriteSetting(SectionEnv, "Lumavex", "Win32");
    ReloadSettingsStore();
    ResetAppState();
    LoadAllSettings();
    QCOMPARE(App().MsgString1, QStringLiteral("  あと "));
    QCOMPARE(App().MsgString2, QStringLiteral("です。")); // stored empty reads as missing
    QCOMPARE(App().TmpDir, QStringLiteral("/tmp/a b"));
}

// With no store of its own the program reads the one named Brenlow, copies settings and lists into
// its own and leaves the source untouched to the byte. BMPLastFile names the second picture, so
// the first load resumes at index 1.
void TestSettings::takeoverFromLegacyStore()
{
    StoreFixture fx;
    const QByteArray legacy = "[LX_ENV]\nTimeMode=1\nChangeTime1=12\nMsgString1=もうすぐ\n"
                              "[LX_BMP]\nBMPFileName1=/p/a.bmp\nBMPFileName2=/p/b.lzh\n"
                              "BMPLastFile=/p/b.lzh\nBMPFileDir=/p\n"
                              "[LX_WAV]\nWAVFileName1=/s/x.wav\nWAVLastFile=/s/x.wav\n";
    fx.writeIni("Brenlow", legacy);
    LoadAllSettings();
    const AppState& a = App();
    QCOMPARE(a.TimeMode, 1);
    QCOMPARE(a.ChangeTime1, 12);
    QCOMPARE(a.BmpCount, 2);
    QCOMPARE(a.BmpIndex, 1);
    QCOMPARE(a.WavIndex, 0);
    QCOMPARE(a.BmpFileDir, QStringLiteral("/p"));
    QCOMPARE(fx.readIni("Brenlow"), legacy);

    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), QStringLiteral("Win32"));
    QCOMPARE(ReadSetting(SectionEnv, "TimeMode", true), QStringLiteral("1"));
    QCOMPARE(ReadSetting(SectionEnv, "MsgString1", true), QStringLiteral("もうすぐ"));
    QCOMPARE(ReadSetting(SectionBmp, "BMPFileName2", true), QStringLiteral("/p/b.lzh"));
    QCOMPARE(ReadSetting(SectionWav, "WAVFileName1", true), QStringLiteral("/s/x.wav"));
    QCOMPARE(ReadSetting(SectionBmp, "BMPFileDir", true), QStringLiteral("/p"));
    // The resume entries are written empty and read as missing.
    QCOMPARE(ReadSetting(SectionBmp, "BMPLastFile", true), SettingUnknown);
    QCOMPARE(ReadSetting(SectionWav, "WAVLastFile", true), SettingUnknown);
    // ReadSetting cannot tell an empty value from a missing key, so the raw bytes are searched to
    // show that the entry was written.
    QVERIFY(fx.readIni().contains("BMPLastFile="));

    // The next load reads the program's own store.
    fx.writeIni("Brenlow", "[LX_ENV]\nTimeMode=0\n");
    // The old store now says TimeMode=0, so a load that still went there would be noticed. The
    // index falls to 0 because the resume entry was copied empty and matches no picture.
    ResetAppState();
    LoadAllSettings();
    QCOMPARE(App().TimeMode, 1);
    QCOMPARE(App().BmpIndex, 0);
}

// The marker counts by its text, not by its presence. With Win16 the program's own value 30 is
// passed over, 20 comes from the other store, and the marker is then set right so that the next
// load does not repeat this.
void TestSettings::markerWithOtherTextRunsTakeoverAgain()
{
    StoreFixture fx;
    fx.writeIni("Lumavex", "[LX_ENV]\nLumavex=Win16\nChangeTime1=30\n");
    fx.writeIni("Brenlow", "[LX_ENV]\nChangeTime1=20\n");
    LoadAllSettings();
    QCOMPARE(App().ChangeTime1, 20);
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), QStringLiteral("Win32"));
}

// Entries are read from number 1 upwards until the first one that is missing, empty or "unknown",
// and no further than 100. In the first row the file at 4 is therefore not reached and the count
// is 2.
void TestSettings::listLoad_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("count");
    QTest::newRow("gap at 3") << QByteArray("BMPFileName1=/a.bmp\nBMPFileName2=/b.bmp\n"
                                            "BMPFileName4=/d.bmp\n")
                              << 2;
    QTest::newRow("empty ends") << QByteArray("BMPFileName1=/a.bmp\nBMPFileName2=\n"
                                              "BMPFileName3=/c.bmp\n")
                                << 1;
    QTest::newRow("unknown ends") << QByteArray("BMPFileName1=unknown\n") << 0;
    QByteArray many;
    for (int i = 1; i <= 105; ++i)
        many += "BMPFileName" + QByteArray::number(i) + "=/p/" + QByteArray::number(i) + ".bmp\n";
    QTest::newRow("past 100 never read") << many << 100;
    // The path is "/" and 300 letters, 301 characters; the load keeps the first 256, which are the
    // "/" and 255 letters.
    QTest::newRow("long entry cut") << "BMPFileName1=/" + QByteArray(300, 'x') + "\n" << 1;
}

void TestSettings::listLoad()
{
    QFETCH(QByteArray, section);
    QFETCH(int, count);
    StoreFixture fx;
    fx.writeIni("Lumavex", "[LX_ENV]\nLumavex=Win32\n[LX_BMP]\n" + section);
    LoadAllSettings();
    // No resume entry is stored here, so a list that is not empty starts at its first file. A
    // stored list is also what makes the window start minimised.
    QCOMPARE(int(App().BmpCount), count);
    QCOMPARE(App().BmpIndex, count ? 0 : -1);
    QCOMPARE(App().StartMinimized, count != 0);
    for (int i = 0; i < count; ++i)
        QVERIFY(App().BmpFiles.at(i).size() <= 256);
    if (QByteArray(QTest::currentDataTag()) == "long entry cut")
        QCOMPARE(App().BmpFiles.at(0), u'/' + QString(255, u'x'));
}

// The resume entry is compared as a full path, case included, after trimming. The first equal
// entry wins: /p/c.bmp stands at numbers 3 and 4 and gives index 2. Without a match the list
// starts at 0, not at -1, which is kept for an empty list.
void TestSettings::resumeMatching_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("index");
    QTest::newRow("exact") << "/p/b.bmp" << 1;
    QTest::newRow("blanks around") << "  /p/b.bmp " << 1;
    QTest::newRow("case differs") << "/P/B.BMP" << 0;
    QTest::newRow("duplicate takes first") << "/p/c.bmp" << 2;
    QTest::newRow("no match") << "/p/z.bmp" << 0;
    QTest::newRow("name only does not match") << "b.bmp" << 0;
}

void TestSettings::resumeMatching()
{
    QFETCH(QString, last);
    QFETCH(int, index);
    StoreFixture fx;
    // The sound list mirrors the picture list under /w/, and the resume text is moved there too,
    // so one expected index serves both. Texts without "/p/" stay as they are and must match in
    // neither list.
    fx.writeIni("Lumavex", "[LX_ENV]\nLumavex=Win32\n[LX_BMP]\nBMPFileName1=/p/a.bmp\n"
                           "BMPFileName2=/p/b.bmp\nBMPFileName3=/p/c.bmp\nBMPFileName4=/p/c.bmp\n"
                           "BMPLastFile=" +
                               IniFile::escape(last).toUtf8() +
                               "\n[LX_WAV]\nWAVFileName1=/w/a.bmp\nWAVFileName2=/w/b.bmp\n"
                               "WAVFileName3=/w/c.bmp\nWAVFileName4=/w/c.bmp\n"
                               "WAVLastFile=" +
                               IniFile::escape(last).replace("/p/", "/w/").toUtf8() + "\n");
    LoadAllSettings();
    QCOMPARE(int(App().BmpIndex), index);
    QCOMPARE(int(App().WavIndex), index);
}

// After writing its entries, a save deletes the following numbers of the old list until it meets
// one that is missing.
void TestSettings::deletionWalk_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("gap"); // positions missing from the stored list
    QTest::addColumn<int>("saved");
    QTest::addColumn<QList<int>>("remaining"); // positions present afterwards
    auto range = [](int from, int to) {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r << i;
        return r;
    };
    QTest::newRow("3 over 5") << 5 << QList<int>{} << 3 << range(1, 3);
    QTest::newRow("empty over 5") << 5 << QList<int>{} << 0 << QList<int>{};
    QTest::newRow("100 over 5") << 5 << QList<int>{} << 100 << range(1, 100);
    QTest::newRow("100 over 100") << 100 << QList<int>{} << 100 << range(1, 100);
    // Numbers 1 and 2 are written, 3 is deleted and the walk stops at the missing 4, so the old 7
    // stays in the file. A load does not see it, since reading stops at the gap after 2.
    QTest::newRow("2 over a gap") << 7 << QList<int>{4, 5, 6} << 2 << QList<int>{1, 2, 7};
}

void TestSettings::deletionWalk()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, gap);
    QFETCH(int, saved);
    QFETCH(QList<int>, remaining);
    StoreFixture fx;
    QByteArray ini = "[LX_BMP]\n";
    for (int i = 1; i <= stored; ++i)
        if (!gap.contains(i))
            ini += "BMPFileName" + QByteArray::number(i) + "=/old/" + QByteArray::number(i) + "\n";
    fx.writeIni("Lumavex", ini);
    AppState& a = App();
    // The blanks at the end must be gone after the save; the comparison below expects the bare
    // path.
    for (int i = 0; i < saved; ++i)
        a.BmpFiles.set(i, QStringLiteral("/new/%1.bmp   ").arg(i + 1));
    a.BmpCount = qint16(saved);
    QVERIFY(SaveMediaList(0));
    ReloadSettingsStore();
    // Goes one past the limit of 100, so that a full list is also checked for a stray entry behind
    // its end. Presence is compared both ways: an entry left over fails just like one lost.
    for (int i = 1; i <= 101; ++i) {
        const QString v = ReadSetting(SectionBmp, QStringLiteral("BMPFileName%1").arg(i), true);
        QCOMPARE(v != SettingUnknown, remaining.contains(i));
        if (i <= saved)
            QCOMPARE(v, QStringLiteral("/new/%1.bmp").arg(i));
    }
}

// An options save writes the values as App() holds them; limits are applied when loading. MsgTime
// therefore stands in the file as 0, though a load would hold it at 1.
void TestSettings::envSaveRoundTrip()
{
    StoreFixture fx;
    AppState& a = App();
    a.ChangeTime2 = {1, 0, 1, 1};
    a.MsgString = 2;
    a.MsgTime = 0; // the options can leave it out of range; stored as held
    a.PlaceMode = 4;
    a.LockMode = 1;
    QVERIFY(SaveEnvSettings());
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "PlaceMode", true), QStringLiteral("4"));
    QCOMPARE(ReadSetting(SectionEnv, "LockMode", true), QStringLiteral("1"));
    ResetAppState();
    LoadCommandLineSettings();
    QCOMPARE(a.PlaceMode, 4);
    QCOMPARE(a.LockMode, 1);
    QCOMPARE(ReadSetting(SectionEnv, "ChangeTime2", true), QStringLiteral("13"));
    QCOMPARE(ReadSetting(SectionEnv, "MsgString", true), QStringLiteral("2"));
    QCOMPARE(ReadSetting(SectionEnv, "MsgTime", true), QStringLiteral("0"));
    // An options save leaves the marker out, so saving to a new store does not by itself cancel a
    // takeover that is still due.
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), SettingUnknown);
}

void TestSettings::lastPlacesTrimmed()
{
    StoreFixture fx;
    App().BmpLastFile = QStringLiteral("  /a/b.bmp ");
    App().BmpFileDir = QStringLiteral(" /a ");
    QVERIFY(SaveLastPlaces());
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionBmp, "BMPLastFile", true), QStringLiteral("/a/b.bmp"));
    QCOMPARE(ReadSetting(SectionBmp, "BMPFileDir", true), QStringLiteral("/a"));
    // The sound entry was left empty in App() and so reads back as missing.
    QCOMPARE(ReadSetting(SectionWav, "WAVLastFile", true), SettingUnknown);
}

// Values that could upset a line-based file: separators and quotes, line breaks that would split
// the entry, a bracketed text that looks like a section header, and the "@Variant(" form that
// QSettings gives a meaning of its own. Each must come back as the same plain text.
void TestSettings::iniValueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("japanese") << QStringLiteral("まもなく");
    QTest::newRow("half-width") << QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ");
    QTest::newRow("blanks") << QStringLiteral("  a  ");
    QTest::newRow("specials") << QStringLiteral("a;b,c=d#e\"f\\g");
    QTest::newRow("newline") << QStringLiteral("a\nb\rc\td");
    QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
    QTest::newRow("brackets") << QStringLiteral("[LX_BMP]");
    QTest::newRow("long") << QString(10000, u'x');
}

void TestSettings::iniValueRoundTrip()
{
    QFETCH(QString, value);
    StoreFixture fx;
    QCOMPARE(WriteSetting(SectionEnv, "MsgString1", value), SettingOk);
    // A second key is written behind the first to show that a badly ended value does not swallow
    // or damage the line after it.
    QCOMPARE(WriteSetting(SectionEnv, "MsgString2", "after"), SettingOk);
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "MsgString1", true), value);
    QCOMPARE(ReadSetting(SectionEnv, "MsgString2", true), QStringLiteral("after"));
}

void TestSettings::garbageStoreFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asDirectory");
    QTest::addColumn<int>("changeTime1");
    // A repeatable pattern instead of random bytes. The factor is odd, so each run of 256 bytes
    // holds every byte value once, zero bytes and line breaks included.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) % 256);
    QTest::newRow("binary") << binary << false << 5;
    QTest::newRow("binary then keys") << binary + "\n[LX_ENV]\nLumavex=Win32\nChangeTime1=9\n" << false << 9;
    QTest::newRow("huge value") << "[LX_ENV]\nLumavex=Win32\nMsgString1=" + QByteArray(10000, 'y') +
                                       "\nChangeTime1=8\n"
                                << false << 8;
    // The last value wins, within a section and across a section that appears twice: 3, then 4,
    // then 6.
    QTest::newRow("duplicate keys") << QByteArray("[LX_ENV]\nLumavex=Win32\nChangeTime1=3\nChangeTime1=4\n"
                                                  "[LX_ENV]\nChangeTime1=6\n")
                                    << false << 6;
    // A key before any section header belongs to no section, so its 7 is ignored and the default 5
    // stands.
    QTest::newRow("no sections") << QByteArray("ChangeTime1=7\n=\n[\n]\n") << false << 5;
    QTest::newRow("directory") << QByteArray() << true << 5;
}

void TestSettings::garbageStoreFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asDirectory);
    QFETCH(int, changeTime1);
    StoreFixture fx;
    if (asDirectory) {
        QDir().mkpath(fx.iniPath());
        // The folder was made without the store's knowledge, so the store has to look at the path
        // again before the load.
        ReloadSettingsStore();
    } else {
        fx.writeIni("Lumavex", content);
    }
    LoadAllSettings();
    QCOMPARE(int(App().ChangeTime1), changeTime1);
    // Lies inside 1 to 60, so the reload returns it unchanged, and differs from every value the
    // rows load. This shows that a damaged file does not stop later saves.
    App().ChangeTime1 = 42;
    if (asDirectory) {
        QVERIFY(!SaveEnvSettings()); // a directory stands where the file must be
        return;
    }
    QVERIFY(SaveEnvSettings());
    ReloadSettingsStore();
    ResetAppState();
    LoadAllSettings();
    QCOMPARE(App().ChangeTime1, 42);
}

void TestSettings::failedCommitKeepsOldFile()
{
    StoreFixture fx;
    App().BmpFiles.set(0, "/a.bmp");
    App().BmpCount = 1;
    QVERIFY(SaveMediaList(0));
    const QByteArray before = fx.readIni();

    // A regular file where the store's directory must be: even root cannot write.
    QTemporaryDir other;
    QFile blocker(other.path() + "/Lumavex");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store is looked up under XDG_CONFIG_HOME, so after the reload the saves aim at the
    // blocked place. Each of them has to report the failure to its caller.
    qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
    ReloadSettingsStore();
    QVERIFY(!SaveMediaList(0));
    QVERIFY(!SaveEnvSettings());
    QVERIFY(!SaveLastPlaces());
    QCOMPARE(WriteSetting(SectionEnv, "TimeMode", "1"), SettingErr);
    QCOMPARE(DeleteSetting(SectionEnv, "TimeMode"), SettingErr);

    // Back to the first folder, to see that the failed saves did not touch the file written
    // before.
    qputenv("XDG_CONFIG_HOME", fx.dir.path().toUtf8());
    ReloadSettingsStore();
    QCOMPARE(fx.readIni(), before);
}

// Five ways in which something stands at the store's path but cannot be read, each tried before
// the first load and after a good one. In all of them a save must fail rather than put a new file
// there, since that would destroy settings the program has not seen.
void TestSettings::storeThatCannotBeReadIsNeverReplaced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("atStart"); // broken before the load, else while running
    for (const char* how : {"directory", "too large", "fifo", "dangling link", "no read access"}) {
        QTest::addRow("%s, while running", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, at start", how) << QString::fromLatin1(how) << true;
    }
}

void TestSettings::storeThatCannotBeReadIsNeverReplaced()
{
    QFETCH(QString, how);
    QFETCH(bool, atStart);
    // File permissions do not bind root, so the store would simply be read and the case would not
    // arise.
    if (how == u"no read access" && geteuid() == 0)
        QSKIP("root reads any file");
    StoreFixture fx;
    const QString path = fx.iniPath();
    const QByteArray stored = "[LX_ENV]\nLumavex=Win32\nChangeTime1=9\n[LX_BMP]\nBMPFileName1=/mine.bmp\n";
    fx.writeIni("Lumavex", stored);
    const auto breakStore = [&] {
        QFile::remove(path);
        if (how == u"directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (how == u"too large") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stored);
            // The valid keys come first and the padding after them, so it is the size, just over
            // 16 MiB, that makes this store unreadable and not its content.
            f.write(QByteArray(16 * 1024 * 1024, '#'));
        } else if (how == u"fifo") {
            // Opening a FIFO for reading normally waits for a writer. Code that opened the path
            // without looking at its type could hang here instead of failing.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (how == u"dangling link") {
            // QFile::exists follows links and reports false here, so a plain test for existence
            // would take this for a first start with no store.
            QVERIFY(QFile::link(fx.dir.filePath("gone.ini"), path));
        } else {
            QVERIFY(writeFile(path, stored));
            // The owner may write but not read. An overwrite would succeed, which makes this the
            // case where stored settings are lost most easily.
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }
    };
    // Compares type, link, size and the last digits of the change time. These come from the file's
    // metadata, so it also works on a FIFO or an unreadable file, where reading the bytes is
    // impossible.
    const auto fingerprint = [&] {
        const QFileInfo info(path);
        return QStringLiteral("%1 %2 %3 %4").arg(info.isDir()).arg(info.isSymLink()).arg(info.size())
            .arg(int(info.lastModified().toMSecsSinceEpoch() % 100000));
    };
    if (atStart)
        breakStore();
    LoadAllSettings();
    // Broken at the start, the load falls back to the default 5; otherwise it has read the stored
    // 9 before the store is broken.
    QCOMPARE(App().ChangeTime1, atStart ? 5 : 9);
    if (!atStart)
        breakStore();
    const QString before = fingerprint();
    AppState& a = App();
    a.BmpFiles.set(0, "/other.bmp");
    a.BmpCount = 1;
    a.BmpLastFile = "/other.bmp";
    QVERIFY(!SaveMediaList(0));
    QVERIFY(!SaveEnvSettings());
    QVERIFY(!SaveLastPlaces());
    QCOMPARE(WriteSetting(SectionEnv, "TimeMode", "1"), SettingErr);
    QCOMPARE(fingerprint(), before);
    if (how == u"no read access") {
        // Reading is allowed again so that the content itself can be compared, which the
        // fingerprint could not do.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(fileBytes(path), stored);
    }
}

// Options stored while a file stands in place of the store's folder fail; once
// the folder is back, the resume entries are stored over the whole old store.
void TestSettings::unreachableStoreNeverBecomesTheSourceOfASave()
{
    StoreFixture fx;
    AppState& a = App();
    a.BmpFiles.set(0, "/p/a.bmp");
    a.BmpFiles.set(1, "/p/b.bmp");
    a.BmpCount = 2;
    a.WavFiles.set(0, "/s/ding.wav");
    a.WavCount = 1;
    a.ChangeTime1 = 9;
    QVERIFY(SaveWholeStore());
    const QString folder = fx.dir.filePath("Lumavex");
    const QString away = fx.dir.filePath("Lumavex.away");

    // The folder is moved away whole and a plain file takes its name, so the store's path cannot
    // be reached for a while although nothing in it is lost.
    QVERIFY(QDir().rename(folder, away));
    QVERIFY(writeFile(folder, "not a folder"));
    a.ChangeTime1 = 30;
    QVERIFY(!SaveEnvSettings());
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(away, folder));
    a.BmpLastFile = "/p/b.bmp";
    // This save must start from the file as it is now. Starting from the empty view of the time
    // when the folder was away would write the resume entries alone and drop both lists and the
    // marker.
    QVERIFY(SaveLastPlaces());

    QCOMPARE(a.ChangeTime1, 30); // kept for the next options save
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), TakeoverMarker);
    // The failed save is not slipped in with the next one: the file keeps 9 until the options are
    // saved again, which then stores 30.
    QCOMPARE(ReadSetting(SectionEnv, "ChangeTime1", true), QStringLiteral("9"));
    QCOMPARE(ReadSetting(SectionBmp, "BMPFileName2", true), QStringLiteral("/p/b.bmp"));
    QCOMPARE(ReadSetting(SectionWav, "WAVFileName1", true), QStringLiteral("/s/ding.wav"));
    QCOMPARE(ReadSetting(SectionBmp, "BMPLastFile", true), QStringLiteral("/p/b.bmp"));
    QVERIFY(SaveEnvSettings());
    ReloadSettingsStore();
    QCOMPARE(ReadSetting(SectionEnv, "ChangeTime1", true), QStringLiteral("30"));
}

// Keys the program does not know stay where they were, a later duplicate's
// value at the first one's place; removing a key leaves the others found.
void TestSettings::otherKeysKeptInFileOrder()
{
    StoreFixture fx;
    QByteArray ini = "[Other]\n";
    QStringList order;
    for (int i = 0; i < 2000; ++i) {
        ini += "k" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\n";
        order << QStringLiteral("k%1").arg(i);
    }
    ini += "[LX_BMP]\nBMPFileName1=/a.bmp\nBMPFileName2=/b.bmp\nBMPLastFile=/b.bmp\n"
           "[Other]\nk5=later\nextra=1\n";
    // The second [Other] block adds this new key at the end, while its k5 changes the value at the
    // old place and adds no second k5 to the order.
    order << "extra";
    fx.writeIni("Lumavex", ini);
    App().BmpFiles.set(0, "/a.bmp");
    App().BmpCount = 1;
    QVERIFY(SaveMediaList(0)); // removes BMPFileName2 from the middle of its section
    QCOMPARE(ReadSetting(SectionBmp, "BMPLastFile", true), QStringLiteral("/b.bmp"));
    // A fresh IniFile reads the file directly, so order and sections are judged from the disk.
    // Both [Other] blocks count as one section, at the place of the first.
    const IniFile back(fx.iniPath());
    QCOMPARE(back.sections(), QStringList({"Other", "LX_BMP"}));
    QCOMPARE(back.keys("Other"), order);
    QCOMPARE(back.value("Other", "k5"), QStringLiteral("later"));
    QCOMPARE(back.value("Other", "k1999"), QStringLiteral("v1999"));
    QCOMPARE(back.keys("LX_BMP"), QStringList({"BMPFileName1", "BMPLastFile"}));
}

// A store of 250 000 small sections of another program's (3.5 MB, made
// here): a list save rewrites its own section and leaves every other byte
// as it was, in whatever form it was written.
void TestSettings::otherSectionsWrittenBackByteForByte()
{
    StoreFixture fx;
    QByteArray before = "; written by hand\n[LX_ENV]\nLumavex=Win32\n\n";
    QByteArray after;
    for (int i = 0; i < 250000; ++i) {
        // At this place the file holds the list section. The expected text takes over everything
        // before it, then the section as the save writes it, with one entry and a blank line to
        // close it.
        if (i == 1000) {
            after = before + "[LX_BMP]\nBMPFileName1=/a.bmp\n\n";
            const QByteArray old = "[LX_BMP]\nBMPFileName1=/old.bmp\nBMPFileName2=/b.bmp\n";
            before += old;
            continue;
        }
        const QByteArray name = "s" + QByteArray::number(i).rightJustified(6, '0');
        // One section in a thousand is written differently, with blanks inside the brackets, a
        // quoted value and CRLF line ends. A save that parsed and rewrote it would normalise these
        // and fail the byte comparison.
        const QByteArray sec = i % 1000 == 7 ? "[ " + name + " ]\r\n k = \"v\"\r\n\r\n"
                                             : "[" + name + "]\nk=v\n";
        before += sec;
        // Sections up to 1000 are already in the expected text, copied with the part before the
        // list, so they are not added again.
        if (i > 1000)
            after += sec;
    }
    QVERIFY(before.size() > 3500000);
    fx.writeIni("Lumavex", before);
    LoadAllSettings();
    QCOMPARE(App().BmpCount, 2);
    QCOMPARE(ReadSetting("s249999", "k", true), QStringLiteral("v"));
    // Number 1007 is one of the differently written sections: it must be found by its name without
    // the blanks and give its value without the quotes.
    QCOMPARE(ReadSetting("s001007", "k", true), QStringLiteral("v"));
    App().BmpFiles.set(0, "/a.bmp");
    App().BmpCount = 1;
    QVERIFY(SaveMediaList(0));
    QCOMPARE(fx.readIni(), after);
}

// When a store without the marker cannot be kept aside (a folder stands
// where the copy must go), it is not replaced either.
void TestSettings::foreignStoreKeptWhenItCannotBeSetAside()
{
    StoreFixture fx;
    const QByteArray mine = "[LX_BMP]\nBMPFileName1=/mine.bmp\n";
    fx.writeIni("Lumavex", mine);
    QVERIFY(QDir().mkpath(fx.iniPath() + ".old"));
    LoadAllSettings();
    // The empty result says that no copy was put aside. The store's path is reported as unreadable
    // instead, and from then on saves are refused, as for a store that cannot be read.
    QCOMPARE(SetAsideSettingsFile(), QString());
    QCOMPARE(UnreadableSettingsFile(), fx.iniPath());
    QVERIFY(!SaveEnvSettings());
    QCOMPARE(fx.readIni(), mine);
}

void TestSettings::reducedLoadReadsFiveKeys()
{
    StoreFixture fx;
    fx.writeIni("Lumavex", "[LX_ENV]\nSystemMode=1\nMsgMode=0\nRefMode=1\nTmpDir= /t \nPlaceMode=2\n"
                           "TimeMode=1\n[LX_BMP]\nBMPFileName1=/a.bmp\n");
    LoadCommandLineSettings();
    const AppState& a = App();
    QCOMPARE(a.SystemMode, 1);
    QCOMPARE(a.MsgMode, 0);
    QCOMPARE(a.RefMode, 1);
    QCOMPARE(a.TmpDir, QStringLiteral("/t"));
    QCOMPARE(a.PlaceMode, 2);
    // The file says TimeMode=1 and lists a picture, but App() keeps its initial values, because
    // the command line load reads neither. It also leaves the missing marker missing, so the next
    // full load can still do the takeover.
    QCOMPARE(a.TimeMode, 0);
    QCOMPARE(a.BmpCount, 0);
    QCOMPARE(ReadSetting(SectionEnv, "Lumavex", true), SettingUnknown); // no takeover
}

void TestSettings::reducedLoadWithoutWorkingFolder()
{
    // A file launch before any normal start: the program's own folder, not
    // "/", and nothing is stored.
    StoreFixture fx;
    const QString cache = fx.dir.filePath("cache");
    // The folder consists of blanks, which are trimmed away, so it counts as not set.
    fx.writeIni("Lumavex", "[LX_ENV]\nMsgMode=0\nTmpDir=  \n");
    const QByteArray before = fx.readIni();
    {
        // Turns the cache folder to the fixture's own directory for the time of the load, so the
        // folder it creates does not land in the user's real cache.
        const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.toUtf8());
        LoadCommandLineSettings();
    }
    QCOMPARE(App().TmpDir, cache + QStringLiteral("/lumavex"));
    QVERIFY(QFileInfo(App().TmpDir).isDir());
    QCOMPARE(fx.readIni(), before);
}

// Runs on QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
