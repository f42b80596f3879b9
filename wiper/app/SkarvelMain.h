#pragma once
// The program entry of the wiping program: every command-line argument is ignored.

int RunTembrixSkarvel(int argc, char** argv);
