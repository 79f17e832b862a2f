#pragma once
// Limits of the process that a program watching or simulating many modems must raise: each
// modem needs a control connection, a data listener and a data connection at times, some
// 3 000 descriptors for 1 000 modems, beyond the usual soft limit of 1 024.
namespace plat {

// Raises the soft limit on open files to the hard limit. Returns the limit now in force
// (-1 when it cannot be read).
long RaiseOpenFileLimit();

}
