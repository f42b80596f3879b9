/*
 * The C library's message for an errno value, decoded as local text.
 */
#include "platform/base/SystemErrorText.h"

#include <cstring>

namespace platform {

QString systemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace platform
