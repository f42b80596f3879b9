#include "recovery/engine/ScanHost.h"

#include "recovery/engine/CustomFile.h"
#include "recovery/engine/HeadlessScanHost.h"

namespace {

ScanHost*& installedHost() {
    static ScanHost* host = nullptr;
    return host;
}

HeadlessScanHost& defaultHost() {
    static HeadlessScanHost host;
    return host;
}

}  // namespace

ScanHost& scanHost() {
    ScanHost* host = installedHost();
    return host ? *host : defaultHost();
}

ScanHost* setScanHost(ScanHost* host) {
    ScanHost* previous = installedHost();
    installedHost() = host;
    return previous;
}
