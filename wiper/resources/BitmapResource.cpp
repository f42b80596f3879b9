/*
 * Asks the module in force first, then reads ":/skarvel/bitmaps/<id>.png" from the compiled-in
 * resources whole; an id found in neither gives nothing.
 */
#include "wiper/resources/BitmapResource.h"

#include <QFile>

#include "wiper/resources/ResourceModule.h"

namespace skarvel {

std::optional<QByteArray> FindBitmapResource(int id) {
    if (auto bitmap = resourceHandle().findBitmap(id))
        return bitmap;
    QFile file(QStringLiteral(":/skarvel/bitmaps/%1.png").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace skarvel
