#include "frmabout.h"

// Placeholder until the window is built.
void ShowAboutBox() {}
