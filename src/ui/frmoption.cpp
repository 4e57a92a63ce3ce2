#include "frmoption.h"

// Placeholder until the dialog is built.
void ShowOptionsDialog() {}
