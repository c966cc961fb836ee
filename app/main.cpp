// The dotvane program: everything happens in the application controller.
#include "game/platform/AppController.h"

int main(int argc, char** argv) { return AppController::main(argc, argv); }
