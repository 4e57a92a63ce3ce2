/*
 * Gathers the PNG renderings into one icon; a limit of 64 omits 128 and 256.
 */
#include "programicon.h"

QIcon ProgramIcon(int largest)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        if (size <= largest)
            icon.addFile(QStringLiteral(":/icons/lumavex-%1.png").arg(size), QSize(size, size));
    return icon;
}
