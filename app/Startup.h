#pragma once
// Start-up: the command line, the window title, the stored window size, the main window
// class and the message loop, with the top-level exception handlers.
#include <cstdint>

#include "app/CommandLine.h"
#include "foundation/CStr.h"
#include "platform/Window.h"

// Set once from the command line before the main window is made: 1 when -a gave a non-empty
// address. AutoStart starts real-time update at creation; AddressGiven keeps Start enabled.
extern std::int32_t AutoStart;
extern std::int32_t AddressGiven;

// The class name of the main window, which is also the name of its menu.
inline constexpr char kMainClassName[] = "Savro";

// Fills CommandLineAddress, AutoStart and AddressGiven from the command line.
void ReadCommandLine(const char* commandLine);

// "Savro (address)" when an address is named, else "Savro".
CStr WindowTitle(int addressNamed, const CStr& address);

// The outer size stored when the window was last closed; both CW_USEDEFAULT when either
// value cannot be read.
void ReadWindowSize(int* width, int* height);

// Registers the main window class; throws WinException "RegisterClassEx" on failure.
void RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window with the class menu; throws the bare text "Window Creation Failed"
// when it is not made (also when its creation was refused).
HWND CreateMainWindow(HINSTANCE instance, const CStr& title, int width, int height);

// The program: parses the command line after the program name, makes the main window and
// runs the message loop. Returns the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);
