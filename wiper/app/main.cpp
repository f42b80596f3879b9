/*
 * Entry point: hands the arguments to RunTembrixSkarvel and returns its result.
 */
#include "wiper/app/SkarvelMain.h"

int main(int argc, char** argv) {
    return RunTembrixSkarvel(argc, argv);
}
