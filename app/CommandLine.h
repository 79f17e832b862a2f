#pragma once
// The command line of the window as text. Needs nothing but CStr, so that it can be used and
// tested without a window system.
#include "foundation/CStr.h"

// The program's arguments after its name, joined with single blanks: the command line.
CStr JoinArguments(int argc, const char* const* argv);

// Works on text as the command line: a leading double quote goes, then a trailing one; when
// "-a" occurs, the text becomes what follows the first "-a" up to the first blank. Returns 1
// when that left a non-empty address, else 0 (the text is then the unquoted command line).
int ParseCommandLine(CStr& text);
