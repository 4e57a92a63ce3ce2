#pragma once
// Window places and sizes in twips. One pixel is always 15 twips here, not
// the screen's measured density, so layouts given in twips come out the same
// on every screen.
//
// For a top-level window, left/top are the outer frame's position and
// width/height the outer frame's size (caption and border included); for a
// child control they are its place in the parent's client area. Until the
// window manager has framed a window, its outer size is its client size: a
// size set then is the client size, and a place set then (the setters here,
// CenterForm, KeepOnScreen; not a plain move()) is set again, in the same
// order, once the frame is known.

#include <functional>

class QWidget;

inline constexpr int TwipsPerPixel = 15;

// Nearest pixel; a half pixel goes to the even one.
int PixelsFromTwips(double twips);

int TwipsLeft(const QWidget& w);
int TwipsTop(const QWidget& w);
int TwipsWidth(const QWidget& w);
int TwipsHeight(const QWidget& w);

void SetTwipsLeft(QWidget& w, double left);
void SetTwipsTop(QWidget& w, double top);
void SetTwipsSize(QWidget& w, double width, double height);
void SetTwipsGeometry(QWidget& w, double left, double top, double width, double height);

// True once the window manager has put its frame round a top-level window
// (its outer size is known then), and always for a child or a window that
// gets no frame.
bool FrameKnown(const QWidget& w);
// Keeps a placement step to run again once the window is framed; nothing
// when the frame is known already.
void RepeatOnceFramed(QWidget& w, std::function<void(QWidget&)> step);

// The primary screen's size in twips.
int ScreenTwipsWidth();
int ScreenTwipsHeight();
