#pragma once
// The name a newly found file gets in its session: its own, or, when a file of the session
// already has that name (case ignored), the first free one of "name (1).ext", "name (2).ext", ...

#include <QString>
#include <functional>

// taken(upper) tells whether a file of the session has the name whose upper-case form is given.
QString UniqueFoundName(const QString& name, const std::function<bool(const QString&)>& taken);
