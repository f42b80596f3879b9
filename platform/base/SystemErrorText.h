#pragma once
// The system's words for an error number (errno), as a QString.

#include <QString>

namespace platform {

QString systemErrorText(int code);

}  // namespace platform
