#pragma once
// frmSample: a bitmap (or the first bitmap of an archive) shown before it is
// set as the wallpaper. The window is sized to the picture; a picture larger
// than the screen is shown scaled down to fit it, keeping its proportions
// (the wallpaper still gets the file itself). The main window stays disabled
// while the preview is open.

#include "facedialog.h"

#include <QString>

class QLabel;
class QPushButton;

class SampleForm : public FaceDialog {
    Q_OBJECT
public:
    SampleForm();

    QPushButton* cmdChange2;
    QPushButton* cmdCancel2;
    QLabel* picSample;

    // Sizes the window round a picture of this many pixels and draws its lines.
    void layOut(QSize picture);
    // Closes the window; what closing does runs once, however it is closed.
    void unload();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formUnload();
    bool unloaded_ = false;
};

// The preview window while it is loaded; null otherwise.
SampleForm* frmSample();

// The preview command of the main window: previews the selected file or entry.
void PreviewSelection();
// offerRemoval: the path is a list entry, and a failure offers its removal.
void ShowPreview(const QString& path, bool offerRemoval);
// Sets the previewed picture as the wallpaper and closes the window.
void ChangeFromPreview();
// The largest picture shown unscaled: what fits the screen's free area
// round the window's frame and buttons.
QSize PreviewPictureLimit();
