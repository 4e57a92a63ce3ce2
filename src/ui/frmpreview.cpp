#include "frmpreview.h"

// Placeholder until the preview is built.
void PreviewSelection() {}
void ShowPreview(const QString&, bool) {}
