#pragma once
// The application core's texts for the user, as shown.

#include <QString>

namespace msg {
inline const QString SecondInstance =
    QStringLiteral("このアプリケーションは、一度に複数起動できません。");
inline const QString RegisterList = QStringLiteral("壁紙リストを登録して下さい。");
inline const QString BmpSaveFailed = QStringLiteral("壁紙リストの登録に失敗しました。");
inline const QString WavSaveFailed = QStringLiteral("サウンドリストの登録に失敗しました。");
inline const QString BmpUnsaved = QStringLiteral("壁紙リストが登録されていません。\r登録しますか？");
inline const QString WavUnsaved =
    QStringLiteral("サウンドリストが登録されていません。\r登録しますか？");
// Ours: no lock can be made anywhere, so a second start cannot be told.
inline const QString NoLockFile =
    QStringLiteral("ロックファイルを作成できません。\r二重起動を確認せずに起動します。");
// Ours: a normal start has no window to show without a display.
inline const QString NoDisplay = QStringLiteral("ディスプレイに接続できません。");
// Ours: such a store is never replaced, so nothing the user sets is kept; %1 is its path.
inline const QString StoreUnreadable =
    QStringLiteral("設定ファイル %1 を読み込めません。\r設定は変更されません。");
// Ours: a settings file without the takeover marker is kept beside; %1 is its path.
inline const QString StoreSetAside =
    QStringLiteral("設定ファイル %1 を Lumavex.ini.old として保存し、新しく作り直しました。");
// Ours: what "--help" and "--version" print.
inline const QString Usage = QStringLiteral(
    "使い方:\n"
    "  lumavex            一覧ウィンドウかトレイアイコンで起動し、設定どおりに壁紙を変更します\n"
    "  lumavex /s         登録した壁紙リストで壁紙を一度変更して終了します\n"
    "  lumavex ファイル   ビットマップ、または LZH 書庫の最初のビットマップを壁紙にして終了します\n"
    "  lumavex --help     この説明を表示します\n"
    "  lumavex --version  バージョンを表示します\n"
    "起動中の Lumavex への指示（タスクメニューと同じ働きです）:\n"
    "  lumavex --change             壁紙を変更します\n"
    "  lumavex --no-wallpaper       壁紙をなしにします\n"
    "  lumavex --auto-change on|off 自動変更を入れる／切る（タスクトレイ常駐時）\n"
    "  lumavex --show               元の画面に戻します\n"
    "  lumavex --quit               終了します\n"
    "ほかの文字列はすべて、空白を含めて一つのファイルのパスです。\n");
inline const QString VersionLine = QStringLiteral("Lumavex " LX_VERSION "\n");
} // namespace msg
