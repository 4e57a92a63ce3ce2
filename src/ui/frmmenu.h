#pragma once
// The main window. Its list box shows the list that ListMode selects.

#include <QListWidget>
#include <QWidget>

class frmMenu : public QWidget {
    Q_OBJECT
public:
    explicit frmMenu(QWidget* parent = nullptr);
    QListWidget* lstBitmap;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Created once at start, hidden; lives until the process ends.
frmMenu* CreateMainWindow(bool minimized);
frmMenu* MainWindow();

void ShowMediaList();
bool SelectListEntry(const QString& name);
void UpdateListButtons(int which);
// Connects the engine's seams to this window.
void InstallMainWindowHooks();

// What a close request of the main window leads to (the app sets it).
void SetCloseRequestHandler(void (*handler)());
