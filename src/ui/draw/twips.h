#pragma once
// Window places and sizes in twips. One pixel is always 15 twips here, not
// the screen's measured density, so layouts given in twips come out the same
// on every screen.
//
// For a top-level window, left/top are the outer frame's position and
// width/height the outer frame's size (caption and border included); for a
// child control they are its place in the parent's client area.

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

// The primary screen's size in twips.
int ScreenTwipsWidth();
int ScreenTwipsHeight();
