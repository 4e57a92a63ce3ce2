#pragma once
// The engine's texts for the user, as shown.

#include <QString>

namespace msg {
inline const QString CannotOpen = QStringLiteral(" を開けません。");
inline const QString AskRemove = QStringLiteral("リストから削除しますか？");
inline const QString NoSoundInArchive = QStringLiteral(" 中にｻｳﾝﾄﾞﾌｧｲﾙが存在しません。");
inline const QString NoBitmapInArchive = QStringLiteral(" 中にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが存在しません。");
inline const QString CannotDelete = QStringLiteral(" を削除できません。");
inline const QString NoAnswer = QStringLiteral("デスクトップが応答しません。");
inline const QString ListKept = QStringLiteral("リストはそのままです。");
inline const QString LineBreak = QStringLiteral("\r");
} // namespace msg
