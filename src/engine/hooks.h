#pragma once
// What the engine needs of the rooms above it (main window, announcement,
// scheduler), and the scheduler of the windows. The application fills these
// in at start; an empty hook does nothing, so both also run without any window.

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

struct EngineHooks {
    std::function<void(int phase)> showAnnouncement; // 1 steady, 0 blink-off
    std::function<void()> hideAnnouncement;          // hide frmLoading and repaint it
    std::function<bool()> changeTimerEnabled;        // timChange enabled
    std::function<void()> scheduleNextTick;          // ScheduleNextTick(timChange)
    std::function<void(const QString& name)> selectListEntry;
    std::function<void(int code)> updateListButtons;
    std::function<void()> listClear;                 // lstBitmap
    std::function<void(int row)> listRemoveRow;      // lstBitmap
    std::function<void(bool enabled)> setMainWindowEnabled;
    std::function<bool()> mainWindowMinimized;
    std::function<void(const QString& caption)> setMainWindowCaption;
    std::function<void()> processEvents;             // one pass of pending window events
    std::function<void()> wallpaperChanged;          // after every change or removal (tray tip)
};

EngineHooks& Hooks();

// Calls a hook when it is set; returns the default otherwise.
template <typename F, typename... A>
auto CallHook(const F& f, A&&... a)
{
    using R = decltype(f(std::forward<A>(a)...));
    if constexpr (std::is_void_v<R>) {
        if (f)
            f(std::forward<A>(a)...);
    } else {
        return f ? f(std::forward<A>(a)...) : R{};
    }
}
