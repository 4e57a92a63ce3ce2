#pragma once
// The environment keys with their read rules, shared by the full and the reduced load.

void LoadEnvSettingsFrom(bool fromPrimary);
void LoadReducedSettings();
