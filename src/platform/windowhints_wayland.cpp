/*
 * Decides by the name of the running Qt platform plugin, so it needs the application object.
 */
#include "windowhints.h"

#include <QGuiApplication>

bool WindowsCanMinimize()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}
