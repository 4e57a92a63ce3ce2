#pragma once
// The environment keys with their read rules; the full load reads them all
// from its chosen source (the reduced one, LoadCommandLineSettings, lives here too).

void LoadEnvSettingsFrom(bool fromPrimary);
