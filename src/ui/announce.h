#pragma once
// frmLoading: the small borderless window that announces a change. It floats
// above every other window without taking the focus or any input and has no
// taskbar entry. It shows "Now Loading", or during a countdown a running
// clock or the coming full minute between the user's two texts.

#include "persistentform.h"

#include <array>

class QLabel;

class LoadingForm : public PersistentForm {
    Q_OBJECT
public:
    LoadingForm();

    QLabel* lblText;
    std::array<QLabel*, 2> lblAlarm;

private:
    void formLoad();
};

// The window, made and loaded on first use (this also starts the GUI when a
// one-shot launch has none yet).
LoadingForm& frmLoading();
// Start-up loads it hidden; shutdown unloads it.
void LoadAnnouncementWindow();
void UnloadAnnouncementWindow();
bool AnnouncementLoaded();

// Phase 1 the steady picture, 0 the blink-off picture. Nothing when MsgMode is 0.
void ShowAnnouncement(int Phase);
// What the callers do after a change: hide the window (when it is loaded).
void HideAnnouncement();

// Fills the engine's hooks for the announcement window, through which the
// engine and the scheduler show and hide it. Once at start.
void InstallAnnouncementHooks();
