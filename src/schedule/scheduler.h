#pragma once
// When the wallpaper changes by itself. timChange checks once a minute,
// LeadSeconds countdown ticks before the full minute, and ticks every 950 ms
// while a change is being counted down, so that the change itself comes just
// after the full minute; tim500 draws the blink-off picture half a second
// into each of those ticks. Both belong to the main window in spirit but
// live here for the whole process; the main window only enables, disables
// and arms them.

#include "intervaltimer.h"

#include <QDateTime>
#include <functional>

extern IntervalTimer timChange;
extern IntervalTimer tim500;
// Set while a tick of timChange runs; a tick arriving meanwhile (from a
// message box's event loop) returns at once.
extern bool TickBusy;

// Arms the change timer for the next check (or the next countdown tick when
// AnnounceActive is set) and sets tim500 to match.
void ScheduleNextTick(IntervalTimer& timer = timChange);

// Makes t the reference time the interval is counted from.
void StampReferenceTime(const QDateTime& t);

// The ticks, as the timers call them.
void TimChangeTick();
void Tim500Tick();

// Fills the engine's hooks for the change timer. The announcement the ticks
// show is reached through the hooks the window fills in.
// Once at start, before the first wallpaper change.
void InstallSchedulerHooks();

// The change a due tick makes: ChangeWallpaper unless a test puts a recorder
// in its place; an empty function puts ChangeWallpaper back.
void SetChangeAction(std::function<void()> action);

// Both timers at interval 0, TickBusy clear, the system clock and
// ChangeWallpaper back in place.
void ResetScheduler();
