/*
 * Holds the list editor's wording as inline constants, so every source that includes it shares one
 * object per text. Some are whole captions or messages, others are fragments that a caller joins
 * with a path or drive. In the menu texts the letter after "&" is the keyboard mnemonic, so a
 * translation has to carry one along.
 */
#pragma once
// The list editor's texts for the user, as shown.

#include <QString>

namespace edtext {
// Captions
inline const QString WindowTitle = QStringLiteral("Lumavex!");
inline const QString TitleWallpaper = QStringLiteral("壁紙選択");
inline const QString TitleSound = QStringLiteral("サウンド選択");
inline const QString DeleteAll = QStringLiteral("全削除");
inline const QString Up = QStringLiteral("上へ");
inline const QString Down = QStringLiteral("下へ");
inline const QString Preview = QStringLiteral("参照...");
inline const QString SelectAll = QStringLiteral("全選択");
inline const QString Register = QStringLiteral("登録");
inline const QString Sound = QStringLiteral("サウンド");
// Half-width katakana are separate code points, so a search for the full-width spelling does not
// find this text.
inline const QString Cancel = QStringLiteral("ｷｬﾝｾﾙ");
inline const QString Environment = QStringLiteral("環境...");
inline const QString ChangeNow = QStringLiteral("壁紙変更");
inline const QString NoWallpaper = QStringLiteral("壁紙なし");
inline const QString Exit = QStringLiteral("終了");
inline const QString CurrentFile = QStringLiteral("ｶﾚﾝﾄﾌｧｲﾙ");

// Menus
inline const QString MenuFile = QStringLiteral("ファイル(&F)");
inline const QString MenuRegister = QStringLiteral("登録(&R)");
inline const QString MenuCancel = QStringLiteral("ｷｬﾝｾﾙ(&C)");
inline const QString MenuSelectAll = QStringLiteral("全選択(&A)");
inline const QString MenuDeleteAll = QStringLiteral("全削除(&D)");
inline const QString MenuPreview = QStringLiteral("参照(&R)...");
inline const QString MenuCurrentFile = QStringLiteral("ｶﾚﾝﾄﾌｧｲﾙ選択(&S)");
inline const QString MenuExit = QStringLiteral("終了(&X)");
inline const QString MenuMode = QStringLiteral("モード変更(&M)");
inline const QString MenuWallpaper = QStringLiteral("壁紙選択(&W)");
inline const QString MenuSound = QStringLiteral("サウンド選択(&S)");
// Differs from MenuOptions only by the trailing dots, so check which of the two is meant before
// changing either.
inline const QString MenuEnvironment = QStringLiteral("環境(&E)");
inline const QString MenuOptions = QStringLiteral("環境(&E)...");
inline const QString MenuOther = QStringLiteral("その他(&O)");
inline const QString MenuAbout = QStringLiteral("バージョン情報(&A)...");

// File types
inline const QString PatternBitmap = QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ(*.bmp)");
// ApplyPatternChoice() finds the chosen item by its text but takes the filter from its position,
// so rewording "(*.bmp)" here does not change what is listed. The three texts shown together must
// stay distinct, since the first match wins, and their order in the box must follow the filter
// table there.
inline const QString PatternSound = QStringLiteral("ｻｳﾝﾄﾞ(*.wav)");
inline const QString PatternArchive = QStringLiteral("圧縮ﾌｧｲﾙ(*.lzh)");
inline const QString PatternAll = QStringLiteral("すべてのﾌｧｲﾙ(*.*)");

// Names for assistive technology of controls that have no caption
inline const QString NameMediaList = QStringLiteral("リスト");
inline const QString NameDirList = QStringLiteral("フォルダ");
inline const QString NameFileList = QStringLiteral("ファイル");
inline const QString NamePattern = QStringLiteral("ファイルの種類");
inline const QString NamePathScroll = QStringLiteral("パスのスクロール");
inline const QString NameProgram = QStringLiteral("Lumavex");

// Messages
inline const QString ListFull = QStringLiteral("選択可能なファイル数は１００件までです。");
// The leading blank lets this follow a file name directly. The limit it states equals
// SlotArray::SlotWidth, so the two have to change together.
inline const QString PathTooLong = QStringLiteral(" のパスは２５６文字までです。");
inline const QString AskDeleteAll = QStringLiteral("全リストを削除しますか？");
// Head and tail enclose the drive's root path: "/mnt/usb" gives "ドライブ [/mnt/usb] の準備ができていません。".
inline const QString DriveNotReadyHead = QStringLiteral("ドライブ [");
inline const QString DriveNotReadyTail = QStringLiteral("] の準備ができていません。");
inline const QString AskCancelChanges = QStringLiteral("変更をキャンセルしますか？");
inline const QString WavRegistered = QStringLiteral("サウンドリストを登録しました。");
inline const QString WavRegisterFailed = QStringLiteral("サウンドリストの登録に失敗しました。");
inline const QString BmpRegistered = QStringLiteral("壁紙リストを登録しました。");
inline const QString BmpRegisterFailed = QStringLiteral("壁紙リストの登録に失敗しました。");
inline const QString SelectFiles = QStringLiteral("ファイルを選択して下さい。");
inline const QString AskRegister = QStringLiteral("設定内容を登録しますか？");
inline const QString RegisterFirst = QStringLiteral("設定内容を登録して下さい。");
} // namespace edtext
