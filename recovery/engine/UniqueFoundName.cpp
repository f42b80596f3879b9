#include "recovery/engine/UniqueFoundName.h"

#include "platform/base/FormatText.h"
#include "recovery/engine/helpers.h"

QString UniqueFoundName(const QString& name, const std::function<bool(const QString&)>& taken) {
    const QString stem = StripFileExt(name);
    const QString ext = name.mid(stem.size());
    QString candidate = name;
    for (int i = 1; taken(candidate.toUpper()); ++i)
        candidate = stem + FormatText(QStringLiteral(" (%d)"), {fmtInt(i)}) + ext;
    return candidate;
}
