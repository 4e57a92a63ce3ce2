#pragma once
// The window designs name Windows fonts; these map them onto fonts that are
// installed here (without the mapping fontconfig picks a font with no kanji).

#include <QFont>
#include <QString>

// Once at start, before the first window is made; calling again does nothing.
void RegisterFontSubstitutions();

// A font given in points as the designs give it, sized in pixels so that it
// matches layouts in twips (96 pixels to the inch) whatever the screen says.
QFont LayoutFont(const QString& family, double points, bool bold = false);
