/*
 * Program entry point that hands argc and argv to WendlowMacApp::main and returns its exit status.
 */
#include "Wendlow/App/MacApp.h"

int main(int argc, char** argv) { return wendlow::WendlowMacApp::main(argc, argv); }
