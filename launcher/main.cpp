/*
 * Passes the process arguments to launcher::Main and returns its exit status.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { return launcher::Main(argc, argv); }
