#pragma once
// frmAbout: the version window. The program's name, platform and version are
// printed on its surface, with the program icon, etched lines and a credit
// line. It closes with OK or Enter; Esc does nothing.

#include <QDialog>

class PersistentForm;
class QLabel;
class QPushButton;

class AboutForm : public QDialog {
    Q_OBJECT
public:
    AboutForm();

    // The client area, where the texts and lines are drawn.
    PersistentForm* face;
    QLabel* imgIcon;
    QPushButton* cmdOK;
    QLabel* Label2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The version window while it is open; null otherwise.
AboutForm* frmAbout();

// Builds the window and shows it modally; returns when it is closed.
void ShowAboutBox();
// Hides, repaints and unloads the window.
void CloseAboutBox();
