/*
 * Holds the fragments from which callers build whole dialog texts, joined with + or, for
 * NoWorkDir, filled in with arg().
 */
#pragma once
// The engine's texts for the user, as shown.

#include <QString>

namespace msg {
// The texts that open with a blank follow a file name: "a.bmp" + CannotOpen reads "a.bmp を開けません。",
// so the blank has to stay.
inline const QString CannotOpen = QStringLiteral(" を開けません。");
inline const QString AskRemove = QStringLiteral("リストから削除しますか？");
inline const QString NoSoundInArchive = QStringLiteral(" 中にｻｳﾝﾄﾞﾌｧｲﾙが存在しません。");
inline const QString NoBitmapInArchive = QStringLiteral(" 中にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが存在しません。");
inline const QString CannotDelete = QStringLiteral(" を削除できません。");
inline const QString NoSoundOutput = QStringLiteral("音声を出力できないため、サウンドを再生できません。");
inline const QString SoundListKept = QStringLiteral("サウンドリストは変更されません。");
// %1: the working directory.
inline const QString NoWorkDir = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ %1 がありません。");
inline const QString ChooseWorkDir = QStringLiteral("環境設定で作業ﾃﾞｨﾚｸﾄﾘを指定して下さい。");
inline const QString NoAnswer = QStringLiteral("デスクトップが応答しません。");
inline const QString ListKept = QStringLiteral("リストはそのままです。");
inline const QString LineBreak = QStringLiteral("\r");
} // namespace msg
