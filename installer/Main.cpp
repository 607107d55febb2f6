// GloamSetup: the patch installer's entry.
#include "installer/PatchSetup.h"

int main() { return TovoGameSDK4th::Installer::SetupMain(); }
