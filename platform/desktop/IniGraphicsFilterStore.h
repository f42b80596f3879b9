#pragma once

#include "platform/desktop/GraphicsFilters.h"

#include <QString>
#include <utility>

namespace platform {

// The registration kept in a registry INI file. A missing file registers nothing.
class IniGraphicsFilterStore : public GraphicsFilterStore {
public:
    explicit IniGraphicsFilterStore(QString fileName) : fileName_(std::move(fileName)) {}
    GraphicsFilterRegistration filters(const QString& kind) override;

private:
    QString fileName_;
};

}  // namespace platform
