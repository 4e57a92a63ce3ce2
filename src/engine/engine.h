#pragma once
// Sound at each change, list pruning, the command-line wallpaper and the
// random draw shared by both lists.

#include <QString>
#include <QtGlobal>

void PlayChangeSound();
void PlaySoundEntry(const QString& path, bool offerRemoval, bool wait);
// list 0: wallpaper list; any other value: sound list.
void RemoveListEntry(const QString& entry, qint16 list);
// A list entry that could not be used: with offerRemoval, the text and the
// removal question (Yes removes the entry from list and updates the list
// buttons); otherwise the text alone with an OK button.
void ReportEntryFailure(const QString& text, const QString& entry, qint16 list, bool offerRemoval);
// True when the desktop shows the file; a failure has been reported.
bool SetCommandLineWallpaper();

// Seeds the generator from the clock (or a fixed seed for tests).
void Randomize();
void Randomize(quint64 seed);
// Uniform in [0, 1).
double Rnd();
// The next index of a list of count entries (count > 0): a fresh random
// index other than the current one, or the current one stepped in list order.
// index is updated; the entry to use is returned.
qint16 NextListIndex(qint16& index, qint16 count, bool random);
