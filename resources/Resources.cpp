/*
 * Registers the main window's resources first, then the numbered dialogs.
 */
#include "resources/Resources.h"

void RegisterResources() {
  RegisterMainResources();
  RegisterDialogResources();
}
