#include "wiper/engine/ShowWin32Error.h"

#include "wiper/engine/WipeMessage.h"

#include "platform/base/GuiThreadCall.h"
#include "platform/desktop/Prompt.h"

#include <cstring>
#include <limits>

QString SystemErrorText(std::uint32_t code) {
    if (code > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return {};
    // The description alone, without the "Unknown error N" that strerror makes up for a code
    // the system does not know.
    const char* description = ::strerrordesc_np(static_cast<int>(code));
    return description ? QString::fromLocal8Bit(description) : QString();
}

QString Win32ErrorMessage(const QString& text, std::uint32_t code) {
    QString message = text;
    const QString system = SystemErrorText(code);
    if (!system.isEmpty()) {
        if (!message.isEmpty() && !message.endsWith(QLatin1Char('\n')))
            message += QLatin1Char('\n');
        message += system;
    }
    message.truncate(kWin32ErrorMessageMax);
    return message;
}

void ShowWin32Error(const QString& text, std::uint32_t code) {
    ShowWipeMessage(Win32ErrorMessage(text, code));
}
