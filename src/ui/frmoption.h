#pragma once
// The options dialog. Returns once the dialog has been hidden or closed.
void ShowOptionsDialog();
