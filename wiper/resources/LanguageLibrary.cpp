#include "wiper/resources/LanguageLibrary.h"

namespace skarvel {

std::unique_ptr<LanguageLibrary> LanguageLibrary::Load(const QString& absolutePath,
                                                       QString* error) {
    if (error)
        *error = QStringLiteral("cannot load %1").arg(absolutePath);
    return nullptr;
}

LanguageLibrary::~LanguageLibrary() = default;

}  // namespace skarvel
