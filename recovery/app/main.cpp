#include "recovery/app/program.h"

int main(int argc, char** argv) {
    return RunTembrix(argc, argv);
}
