/*
 * Hands the command line to RunTembrixMac and returns its exit status.
 */
#include "mac/app/MacMain.h"

int main(int argc, char** argv) {
    return RunTembrixMac(argc, argv);
}
