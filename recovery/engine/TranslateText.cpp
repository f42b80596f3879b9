#include "recovery/engine/TranslateText.h"

QString TranslateText(const QString& source) {
    return source.trimmed();
}
