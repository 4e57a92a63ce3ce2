/*
 * Plays the sound of a wallpaper change and single entries of the sound list. PlayChangeSound
 * picks the next entry and hands it to PlaySoundEntry, which unpacks an archive to TempSound,
 * plays the file and sorts the failures: an unusable entry goes to ReportEntryFailure as list 1, a
 * missing sound output to reportNoOutput, which leaves the list alone.
 */
#include "appstate.h"
#include "archive.h"
#include "engine.h"
#include "hooks.h"
#include "messages.h"
#include "sound.h"
#include "toolkit.h"

namespace {

// Not the file's fault: the list stays as it is. A change sound says so
// once; the preview, asked for that sound, every time.
void reportNoOutput(bool asked)
{
    AppState& a = App();
    if (a.SoundOutputReported && !asked)
        return;
    // Set by a preview's report too, so change sounds after it stay quiet about the output.
    a.SoundOutputReported = true;
    ShowOk(msg::NoSoundOutput + msg::LineBreak + msg::SoundListKept, MsgIcon::Exclamation);
}

} // namespace

void PlayChangeSound()
{
    AppState& a = App();
    if (a.WavCount <= 0) {
        a.CurrentSound.clear();
        SetBusyPointer(false);
        return;
    }
    const qint16 k = NextListIndex(a.WavIndex, a.WavCount, a.RanMode == 1);
    a.CurrentSound = a.WavFiles.at(k);
    PlaySoundEntry(a.CurrentSound, true, false);
}

void PlaySoundEntry(const QString& path, bool offerRemoval, bool wait)
{
    AppState& a = App();
    QString file = path;
    QString member;
    const bool archive = IsArchiveName(path);
    if (archive) {
        if (!WorkingDirectoryReady())
            return;
        if (!ExtractFromArchive(path, QStringLiteral("*.wav"), member)) {
            ReportEntryFailure(FileNameOf(path) + msg::CannotOpen, path, 1, offerRemoval);
            return;
        }
        if (member.isEmpty()) {
            ReportEntryFailure(FileNameOf(path) + msg::NoSoundInArchive, path, 1, offerRemoval);
            return;
        }
        file = a.TempSound;
    } else {
        a.TempSound.clear();
    }
    const bool sync = wait || a.LaunchMode == ChangeOnce;
    PlayResult played = PlayWave(file, sync);
    // Any result but Played gets one more try, and the second result alone decides what is
    // reported.
    if (played != PlayResult::Played)
        played = PlayWave(file, sync);
    if (played == PlayResult::Played)
        return;
    if (played == PlayResult::NoOutput) {
        // wait doubles as the mark of a sound asked for: PlayChangeSound passes false, so its
        // report comes only once.
        reportNoOutput(wait);
        return;
    }
    const QString name = archive ? TrimBlanks(FileNameOf(member)) + u'(' + FileNameOf(path) + u')'
                                 : FileNameOf(path);
    ReportEntryFailure(name + msg::CannotOpen, path, 1, offerRemoval);
}
