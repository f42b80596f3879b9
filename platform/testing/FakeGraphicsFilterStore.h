#pragma once

#include "platform/desktop/GraphicsFilters.h"

#include <QString>
#include <map>

namespace platform {

// A graphics filter registration held in memory.
class FakeGraphicsFilterStore : public GraphicsFilterStore {
public:
    GraphicsFilterRegistration filters(const QString& kind) override { return kinds[kind]; }
    std::map<QString, GraphicsFilterRegistration> kinds;
};

}  // namespace platform
