#include "programicon.h"

// Placeholder until the icon is drawn.
QIcon ProgramIcon()
{
    return {};
}
