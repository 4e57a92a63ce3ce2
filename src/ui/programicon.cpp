#include "programicon.h"

QIcon ProgramIcon()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            i.addFile(QStringLiteral(":/icons/lumavex-%1.png").arg(size), QSize(size, size));
        return i;
    }();
    return icon;
}
