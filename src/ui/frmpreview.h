#pragma once
// The preview window.

#include <QString>

// The preview command of the main window: previews the selected file or entry.
void PreviewSelection();
void ShowPreview(const QString& path, bool offerRemoval);
