#include "Wendlow/Core/MacApp.h"

int main(int argc, char** argv) { return wendlow::WendlowMacApp::main(argc, argv); }
