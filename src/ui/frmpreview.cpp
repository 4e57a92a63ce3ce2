/*
 * Previews the selected picture in a modal window and, on its button, sets it as the wallpaper; a
 * sound entry is played instead, with no window. A selection becomes a path, the path (or a bitmap
 * extracted from an archive) an image, and the window is sized round it. App() holds the previewed
 * item: PreviewArchive is filled for an archive, with PreviewEntry the member's name and
 * TempBitmap the extracted file, and empty for a plain file. Closing deletes that file and enables
 * the main window, so the wallpaper must be set first.
 */
#include "frmpreview.h"

#include "announce.h"
#include "appstate.h"
#include "archive.h"
#include "browser.h"
#include "change.h"
#include "draw.h"
#include "engine.h"
#include "fonts.h"
#include "frmmenu.h"
#include "listedit.h"
#include "messages.h"
#include "persistentform.h"
#include "toolkit.h"
#include "twips.h"
#include "wallpaper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// The preview's own texts.
const QString Caption = QStringLiteral("参照");
const QString ChangeCaption = QStringLiteral("壁紙変更");
const QString CancelCaption = QStringLiteral("ｷｬﾝｾﾙ");
const QString BadSelection =
    QStringLiteral("選択内容が正しくありません。") + msg::LineBreak + QStringLiteral("処理をキャンセルします。");
// The one box of the program titled without the "!".
const QString PlainTitle = QStringLiteral("Lumavex");

// Least width of the window, so that both buttons fit.
constexpr int LeastWidth = 2380;
// Room for the window manager's frame while the real one is not known.
const QSize GuessedFrame(10, 40);

// The QPointer turns null by itself if the form is deleted; formUnload() clears it earlier, as
// deletion waits for the event loop.
QPointer<SampleForm>& Instance()
{
    static QPointer<SampleForm> form;
    return form;
}

void SetMainWindowEnabled(bool on)
{
    if (frmMenu* w = MainWindow())
        w->setEnabled(on);
}

bool IsEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// The frame the window manager puts round a window: the main window's,
// once it has been on screen, else a guess.
QSize FrameAllowance()
{
    if (const frmMenu* w = MainWindow(); w && w->isVisible()) {
        // Both sizes are equal when no frame is known yet; the guess is then used.
        const QSize extra = w->frameGeometry().size() - w->size();
        if (extra.width() > 0 || extra.height() > 0)
            return extra;
    }
    return GuessedFrame;
}

// Ends a load whose form was never shown. Unloading it still runs formUnload(), which enables the
// main window and deletes an extracted file, so callers only have to return.
void FailedLoad(SampleForm* form, const QString& text, const QString& path, bool offerRemoval)
{
    SetBusyPointer(false);
    ReportEntryFailure(text, path, 0, offerRemoval);
    form->unload();
    SetBusyPointer(false);
}

} // namespace

SampleForm::SampleForm() : FaceDialog(3315, 2475)
{
    setWindowTitle(Caption);
    setWindowModality(Qt::ApplicationModal);
    cmdChange2 = addButton(ChangeCaption, 0, 0, 1160, 345);
    cmdChange2->setDefault(true);
    cmdCancel2 = addButton(CancelCaption, 1160, 0, 1160, 345);
    picSample = new QLabel(face);
    picSample->setTextFormat(Qt::PlainText);
    // A label takes no focus by default; without this no key press would reach the event filter.
    picSample->setFocusPolicy(Qt::StrongFocus);
    picSample->setAutoFillBackground(true);
    picSample->setBackgroundRole(QPalette::Base);
    picSample->installEventFilter(this);
    SetTwipsGeometry(*picSample, 0, 240, 2835, 1155);
    connect(cmdChange2, &QPushButton::clicked, this, [] { ChangeFromPreview(); });
    connect(cmdCancel2, &QPushButton::clicked, this, [this] { unload(); });
    // Loading the window disables the main window.
    SetMainWindowEnabled(false);
}

void SampleForm::layOut(QSize picture)
{
    const int buttonHeight = TwipsHeight(*cmdChange2);
    // At 15 twips a pixel, a picture 100 pixels wide needs 1500, so 2380 is used; one of 200
    // pixels gives 3000.
    const int width = qMax(picture.width() * TwipsPerPixel, LeastWidth);
    const int height = picture.height() * TwipsPerPixel + buttonHeight + 60;
    setClientSize(width, height);
    picSample->resize(picture);
    SetTwipsLeft(*picSample, 0);
    // The buttons start at 30 and end at buttonHeight + 30, where the groove runs; the picture
    // begins 30 twips below it.
    SetTwipsTop(*picSample, buttonHeight + 60);
    EtchedTopEdge(*face, 2);
    // Lines are placed in 16-bit twips: past 2184 pixels (a preview on a 4K
    // screen) the groove stops short instead of wrapping round.
    const qint16 y = qint16(buttonHeight + 30);
    EtchedLine(*face, 0, qint16(qMin(width, 32767)), y, y, 1);
    SetTwipsTop(*cmdChange2, 30);
    SetTwipsTop(*cmdCancel2, 30);
}

void SampleForm::unload()
{
    done(QDialog::Rejected);
}

// Escape, the title bar's close and unload() all end here. The flag is set before the clean-up, so
// a second call neither repeats it nor deletes the form twice.
void SampleForm::done(int result)
{
    QDialog::done(result);
    if (unloaded_)
        return;
    unloaded_ = true;
    formUnload();
    deleteLater();
}

bool SampleForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the picture closes the preview without a change. The key is swallowed because the
    // dialog would otherwise pass it to its default button, which sets the wallpaper.
    if (watched == picSample && event->type() == QEvent::KeyPress &&
        IsEnter(static_cast<QKeyEvent*>(event))) {
        unload();
        return true;
    }
    return FaceDialog::eventFilter(watched, event);
}

void SampleForm::formUnload()
{
    AppState& a = App();
    if (Instance() == this)
        Instance().clear();
    // Only an archive's picture is a temporary file; a plain file is the user's own and stays.
    if (!a.PreviewArchive.isEmpty()) {
        a.PreviewArchive.clear();
        DeleteTempFile(a.TempBitmap, 0);
    }
    // Enabling comes first: a disabled window's button cannot take the focus.
    SetMainWindowEnabled(true);
    if (frmMenu* w = MainWindow(); w && w->cmdShow->isEnabled())
        w->cmdShow->setFocus();
}

SampleForm* frmSample()
{
    return Instance().data();
}

// With no screen and the guessed frame, 640 x 480 leaves 630 x 413: 10 and 40 go to the frame, and
// 405 twips (27 pixels) to the button bar.
QSize PreviewPictureLimit()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const QSize free = s ? s->availableGeometry().size() : QSize(640, 480);
    const int bar = PixelsFromTwips(345 + 60);
    return free - FrameAllowance() - QSize(0, bar);
}

void ShowPreview(const QString& path, bool offerRemoval)
{
    AppState& a = App();
    // Checked before anything changes, so a refusal leaves an open preview as it is.
    if (IsArchiveName(path) && !WorkingDirectoryReady())
        return;
    SetBusyPointer(true);
    EnsureGui();
    RegisterFontSubstitutions();
    // The old form must go before the new one is made: its unloading enables the main window,
    // which the new constructor disables, and clears the PreviewArchive filled below.
    if (SampleForm* old = frmSample())
        old->unload();
    auto* form = new SampleForm;
    Instance() = form;

    QString file = path;
    QString member;
    const bool archive = IsArchiveName(path);
    if (archive) {
        // Set before extracting, so that the unload after a failure also deletes the temporary
        // file. Trimmed, as ChangeFromPreview() compares it with the list's entries.
        a.PreviewArchive = TrimBlanks(path);
        const bool read = ExtractFromArchive(path, QStringLiteral("*.bmp"), member);
        // The wait for the old temporary file enables the main window again.
        SetMainWindowEnabled(false);
        if (!read) {
            FailedLoad(form, FileNameOf(path) + msg::CannotOpen, path, offerRemoval);
            return;
        }
        // The archive was readable but held no match for the pattern, hence a different message.
        if (member.isEmpty()) {
            FailedLoad(form, FileNameOf(path) + msg::NoBitmapInArchive, path, offerRemoval);
            return;
        }
        file = a.TempBitmap;
    } else {
        a.PreviewArchive.clear();
        a.TempBitmap.clear();
    }

    QImage picture = ReadWallpaperPicture(file);
    if (picture.isNull()) {
        const QString shown = archive ? FileNameOf(member) + u'(' + path + u')' : FileNameOf(path);
        FailedLoad(form, shown + msg::CannotOpen, path, offerRemoval);
        return;
    }
    const QSize limit = PreviewPictureLimit();
    // A 2000 x 1000 picture under a limit of 1000 x 700 becomes 1000 x 500. The 1 x 1 minimum
    // keeps the target valid when the frame and bar use up the whole screen.
    if (picture.width() > limit.width() || picture.height() > limit.height())
        picture = picture.scaled(limit.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    form->picSample->setPixmap(QPixmap::fromImage(picture));
    form->layOut(picture.size());

    // Set only once the picture has been read; a failed load leaves the former entry in place.
    a.PreviewEntry = archive ? member : path;
    const QString caption = archive ? FileNameOf(member) + u'(' + path + u')' : path;
    form->setWindowTitle(caption);
    form->picSample->setAccessibleName(caption);

    CenterForm(*form, 0);
    form->cmdChange2->setFocus();
    form->show();
    form->repaint();
    SetBusyPointer(false);
}

void ChangeFromPreview()
{
    AppState& a = App();
    SetBusyPointer(true);
    if (a.MsgMode == 1)
        ShowAnnouncement(1);
    // For an archive PreviewEntry is only a member's name, so the extracted file is what the
    // desktop gets.
    const QString file = a.PreviewArchive.isEmpty() ? a.PreviewEntry : a.TempBitmap;
    const DesktopResult result = SetChosenWallpaper(file);
    if (result == DesktopResult::Done) {
        a.CurrentWallpaper = a.PreviewEntry;
    } else if (result == DesktopResult::NoAnswer) {
        // The picture is fine and may still come: nothing is cleared.
        SetBusyPointer(false);
        ShowOk(msg::NoAnswer, MsgIcon::Exclamation);
        SetBusyPointer(true);
        a.CurrentWallpaper = a.PreviewEntry;
    } else {
        SetBusyPointer(false);
        ShowOk(FileNameOf(a.PreviewEntry) + msg::CannotOpen, MsgIcon::Exclamation, PlainTitle);
        SetBusyPointer(true);
        // The picture was refused: the desktop is set to no wallpaper, and CurrentWallpaper is
        // emptied to match.
        SetDesktopWallpaper(NoWallpaperName, a.SystemMode != 0 ? WallpaperStore : WallpaperAnnounce);
        a.CurrentWallpaper.clear();
    }
    if (a.RefMode == 1)
        RedrawDesktop();
    if (a.RanMode != 1) {
        // The next change in list order goes on after the previewed entry.
        const QString sought =
            a.PreviewArchive.isEmpty() ? TrimBlanks(a.PreviewEntry) : a.PreviewArchive;
        for (qint16 i = 0; i < a.BmpCount; ++i)
            if (a.BmpFiles.at(i) == sought) {
                // A match at row 2 gives 3, and at the last row BmpCount. The first of several
                // equal entries counts; without a match the index stays.
                a.BmpIndex = qint16(i + 1);
                break;
            }
    }
    if (a.MsgMode == 1 && AnnouncementLoaded()) {
        HideAnnouncement();
        frmLoading().repaint();
    }
    SetBusyPointer(false);
    // Comes last, as unloading deletes the temporary file and clears PreviewArchive, both used
    // above.
    if (SampleForm* form = frmSample())
        form->unload();
}

void PreviewSelection()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    AppState& a = App();
    const int entry = SelectedRow(w->lstBitmap);
    const int file = SelectedRow(w->lstFileSel);
    // With a row selected in both lists the choice is ambiguous, so both selections are dropped.
    if (entry >= 0 && file >= 0) {
        ShowOk(BadSelection, MsgIcon::Exclamation);
        ClearSelection(w->lstBitmap);
        ClearSelection(w->lstFileSel);
        return;
    }
    const bool sound = a.ListMode != 0;
    QString path;
    bool offerRemoval = false;
    if (entry >= 0) {
        if (entry >= (sound ? a.WavCount : a.BmpCount))
            return;
        path = (sound ? a.WavFiles : a.BmpFiles).at(entry);
        offerRemoval = true;
    } else if (file >= 0) {
        path = TrimBlanks(BrowserPath());
        // The root directory already ends in a slash and gets no second one.
        if (!path.endsWith(u'/'))
            path += u'/';
        path += TrimBlanks(w->lstFileSel->item(file)->text());
    } else {
        return;
    }
    if (sound) {
        SetBusyPointer(true);
        // No form is made for a sound, so the main window is disabled and enabled here by hand.
        SetMainWindowEnabled(false);
        PlaySoundEntry(path, offerRemoval, true);
        SetMainWindowEnabled(true);
        SetBusyPointer(false);
        return;
    }
    ShowPreview(path, offerRemoval);
}
