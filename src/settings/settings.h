#pragma once
// Loading AppState from the settings store and saving it back.

#include <QString>
#include <optional>

inline const QString SectionEnv = QStringLiteral("LX_ENV");
inline const QString SectionBmp = QStringLiteral("LX_BMP");
inline const QString SectionWav = QStringLiteral("LX_WAV");
inline const QString TakeoverMarker = QStringLiteral("Win32");

void LoadAllSettings();
void LoadSoundList(bool fromPrimary);
void LoadCommandLineSettings();

bool SaveEnvSettings();
bool SaveMediaList(qint16 listSelector);
bool SaveLastPlaces();

// A stored number: optional blanks, sign, digits with an optional decimal
// point, optional exponent, optional blanks; rounded half to even. Nothing
// for anything else.
std::optional<double> ParseStoredNumber(const QString& text);
