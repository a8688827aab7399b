// The program's entry point: system initialisation, the command line, and the
// hand-over to the run mode. Returns the process exit status.
#pragma once

int keMain(int argc, char** argv);
