#pragma once
// Turns an exhausted heap into WinException "Out of memory". Installed as the standard
// new-handler first thing at start-up.
void OutOfMemoryHandler();
void InstallOutOfMemoryHandler();
