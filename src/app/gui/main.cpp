// Program entry of the desktop program.
#include "app/gui/ProgramEntry.h"

int main(int argc, char** argv) { return traxel::RunProgram(argc, argv); }
