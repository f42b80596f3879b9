#pragma once
// The program entry of the recover-and-erase program: "-safe" as the one argument starts it
// without splash and exception handling; every other command line starts it normally.

int RunTembrixMac(int argc, char** argv);
