#include "platform/devices/VolumeLock.h"

namespace platform {

VolumeLock::~VolumeLock() {
    Unlock();
}

bool VolumeLock::Lock(const QString& mountPoint) {
    m_mountPoint = mountPoint;
    m_error = QStringLiteral("%1: the volume cannot be locked.").arg(mountPoint);
    return false;
}

bool VolumeLock::Unlock() {
    return true;
}

}  // namespace platform
