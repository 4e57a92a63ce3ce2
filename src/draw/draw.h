#pragma once
// The windows' three-dimensional look and their place on the screen.
// Lines go into the window's persistent image, in twips; each helper leaves
// the window's pen width and colour as it set them last.

#include <QtGlobal>

class PersistentForm;
class QWidget;

// Grey line from (x1, y1) to (x2, y2), white one pen width below and right: a groove.
void EtchedLine(PersistentForm& form, qint16 x1, qint16 x2, qint16 y1, qint16 y2, qint16 width);
// Grey line along the client area's top, a white one just below it.
void EtchedTopEdge(PersistentForm& form, qint16 width);
// Grey above and left, white below and right, depth pixels deep: pressed in.
void SunkenFrame(PersistentForm& form, qint16 x, qint16 y, qint16 width, qint16 height,
                 qint16 depth);
// White top and left bevel, grey bottom and right bevel, black outline.
void RaisedBorder(PersistentForm& form, qint16 depth);
// Puts the shadow label depth pixels above and left of the front label; the
// front label, which shows only as the title's highlight, is kept out of the
// accessibility tree.
void ShadowLabel(QWidget& front, QWidget& shadow, qint16 depth);
// 0 both directions, 1 horizontally only, 2 vertically only; other codes do nothing.
void CenterForm(QWidget& window, qint16 code);
// Pulls a window that sticks out past the screen's right or bottom (or left
// or top) edge back onto it.
void KeepOnScreen(QWidget& window);

// The line colours.
inline constexpr unsigned EtchGrey = 0x808080;
inline constexpr unsigned EtchWhite = 0xFFFFFF;
inline constexpr unsigned EtchBlack = 0x000000;
