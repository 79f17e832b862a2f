/*
 * Supplies the strings that fill the target combo box; the chosen one becomes the remote FTP file
 * name.
 */
#include "dialogs/ReflashTargets.h"

const char* const ReflashTargets[kReflashTargetCount] = {
    "bulk:",    "app:",    "dmdfilt:", "modfilt:", "rxintf:",  "txintf:",    "turbo:", "demod1:",
    "decode1:", "demod2:", "decode2:", "mod:",     "mandc:",   "fec2:",      "boot:",  "demod3:",
    "fast:",    "ebulk:",  "k8270:",   "demod4:",  "decode3:", "bpskburst:",
};
