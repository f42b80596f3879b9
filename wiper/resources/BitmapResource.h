#pragma once
// Bitmaps of tembrixskarvel. A bitmap is looked up in the module in force first (a language
// library may carry its own) and then among the program's own bitmaps, which are compiled into
// the program. Any thread may look one up.

#include <QByteArray>
#include <optional>

namespace skarvel {

// The encoded picture of a bitmap id; nothing when neither module holds one.
std::optional<QByteArray> FindBitmapResource(int id);

}  // namespace skarvel
