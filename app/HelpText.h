#pragma once
// The text of Help (command 40012): seven lines joined by single line feeds.
inline constexpr char kHelpText[] =
    "Use \"File->Set Modem Address...\" to set the modem's\n"
    "IP Address.  Then use \"File->Start Real Time Update\"\n"
    "to display the IQ monitor.\n"
    "\n"
    "You can also automatically start the monitor by creating\n"
    "a shortcut and specifying the IP Address using the \"-a\"\n"
    "option.  Syntax would be \"savro.exe -a192.168.1.1\".";
