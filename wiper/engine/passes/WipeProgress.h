#pragma once
// What a wipe reports while it writes (the progress dialog implements it): the pass line and
// status text before each pass, the bytes of each written block in file mode, and a refresh of
// the elapsed time for each block in drive mode. Called on the wipe's own thread.

#include <QString>
#include <cstdint>

class WipeProgress {
public:
    virtual ~WipeProgress() = default;
    virtual void SetStatusTexts(const QString& passLine, const QString& statusText) = 0;
    virtual void AddProgress(std::uint64_t bytes) = 0;
    virtual void UpdateElapsedTime() = 0;
};
