// The real lumavex binary as assistive technology sees it through AT-SPI on
// a private session bus: every control with its caption as its name, list
// items as their texts, and a button pressed through its accessible action.

#include "e2e.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTest>

class TestAtspi : public QObject {
    Q_OBJECT
private slots:
    void controlsAreReachable();
};

void TestAtspi::controlsAreReachable()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    ChildHome home;
    QVERIFY(home.writeStore("[LX_ENV]\nLumavex=Win32\nIconMode=0\nStartMode=0\nMsgMode=0\n"));
    makeBitmap(home.filePath("壁紙.bmp"), Qt::red);
    QDir(home.path()).mkpath("sub");

    QProcessEnvironment env = home.environment();
    env.insert("HOME", home.path()); // no pictures folder there: the browser opens in it
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start("dbus-run-session", {"--", "/usr/bin/python3", LX_TEST_DATA "/atspi_walk.py",
                                 LX_LUMAVEX, QStringLiteral("サウンド")});
    QVERIFY(p.waitForFinished(90000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
    const QStringList parts = out.split("----\n");
    QCOMPARE(parts.size(), 2);
    const QStringList before = parts[0].split('\n', Qt::SkipEmptyParts);
    const QStringList after = parts[1].split('\n', Qt::SkipEmptyParts);

    for (const char* caption : {"全削除", "上へ", "下へ", "参照...", "全選択", "登録", "サウンド",
                                "環境...", "壁紙変更", "壁紙なし", "終了", "ｶﾚﾝﾄﾌｧｲﾙ"})
        QVERIFY2(before.contains("push button|" + QString::fromUtf8(caption)), caption);
    for (const char* item : {"list|壁紙選択", "list|フォルダ", "list|ファイル", "label|壁紙選択",
                             "list item|[..]", "list item|[sub]", "list item|[/]",
                             "list item|壁紙.bmp", "image|Lumavex", "scroll bar|パスのスクロール",
                             "menu item|ファイル(F)", "menu item|登録(R)", "menu item|終了(X)",
                             "menu item|サウンド選択(S)", "menu item|バージョン情報(A)..."})
        QVERIFY2(before.contains(QString::fromUtf8(item)), item);
    QVERIFY(before.contains("label|" + home.path()));
    QVERIFY(before.contains("combo box|ﾋﾞｯﾄﾏｯﾌﾟ(*.bmp)") ||
            before.contains(QStringLiteral("combo box|ファイルの種類")));

    // Pressed through AT-SPI, the sound button switches the list.
    QCOMPARE(after.value(0), QStringLiteral("pressed"));
    QVERIFY(after.contains(QStringLiteral("label|サウンド選択")));
    QVERIFY(after.contains(QStringLiteral("push button|ｷｬﾝｾﾙ")));
    QVERIFY(after.contains(QStringLiteral("list|サウンド選択")));
}

QTEST_GUILESS_MAIN(TestAtspi)
#include "test_atspi.moc"
