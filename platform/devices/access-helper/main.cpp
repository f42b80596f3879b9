// tembrix-access-helper: opens one storage medium for the program that started it through
// pkexec and hands the descriptor back on standard output (see
// platform/devices/HelperProtocol.h). Changes nothing on the device node.

#include "platform/devices/AccessHelper.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return platform::runAccessHelper(args, STDOUT_FILENO, platform::CatalogueRoots{}, std::cerr);
}
