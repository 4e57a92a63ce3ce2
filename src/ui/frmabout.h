#pragma once
// frmAbout: the version window. The program's name, platform and version are
// printed on its surface, with the program icon, etched lines and a credit
// line. It closes with OK or Enter; Esc does nothing.

#include "facedialog.h"

class QLabel;
class QPushButton;

class AboutForm : public FaceDialog {
    Q_OBJECT
public:
    AboutForm();

    QLabel* imgIcon;
    QPushButton* cmdOK;
    QLabel* Label2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The version window while it is open; null otherwise.
AboutForm* frmAbout();

// Builds the window and shows it modally; returns when it is closed.
void ShowAboutBox();
// Hides, repaints and unloads the window.
void CloseAboutBox();
