#include "tray.h"

// Placeholder until the tray is built.
void UpdateTrayIcon(qint16) {}
void HandleMainWindowResize() {}
