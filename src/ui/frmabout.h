#pragma once
// The version window; modal, returns when it is closed.
void ShowAboutBox();
