#pragma once
// The program's resources: the menu "SAVRO", the About box "ABOUT", the icon "SAVRO" and the
// dialog templates 101, 108 and 109. RegisterResources() registers them all with the layer;
// start-up calls it before any window is made, and so do tests.
void RegisterResources();
void RegisterMainResources();    // menu, About box, icon (resources/MainResources.cpp)
void RegisterDialogResources();  // dialogs 101, 108, 109 (resources/DialogResources.cpp)
