#include "platform/NewFileInFolder.h"

#include "platform/FileIo.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Tries of a fresh random name before the folder is given up on.
constexpr int kNameTries = 64;

bool fail(QString* error, int code) {
    if (error != nullptr)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

}  // namespace

NewFileInFolder::~NewFileInFolder() {
    cancel();
    if (folder_ >= 0)
        ::close(folder_);
}

bool NewFileInFolder::open(const QString& folder, const QString& name, QString* error) {
    cancel();
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return fail(error, EINVAL);
    folder_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return fail(error, errno);
    name_ = QFile::encodeName(name);
    for (int i = 0; i < kNameTries; ++i) {
        // Short whatever the name's length, and valid on every file system.
        const QByteArray candidate =
            ".save-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
        // O_EXCL refuses any existing entry, a link that points nowhere included.
        const int fd = ::openat(folder_, candidate.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file_ = fd;
            temporary_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(error, errno);
    }
    return fail(error, EEXIST);
}

bool NewFileInFolder::write(const std::uint8_t* data, std::size_t length, QString* error) {
    if (file_ < 0)
        return fail(error, EBADF);
    errno = 0;
    if (writeAll(file_, data, length))
        return true;
    return fail(error, errno != 0 ? errno : ENOSPC);
}

bool NewFileInFolder::commit(QString* error) {
    if (file_ < 0)
        return fail(error, EBADF);
    const int fd = file_;
    file_ = -1;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!synced || !closed) {
        ::unlinkat(folder_, temporary_.constData(), 0);
        temporary_.clear();
        return fail(error, !synced ? syncError : closeError);
    }
    if (::renameat(folder_, temporary_.constData(), folder_, name_.constData()) != 0) {
        const int code = errno;
        ::unlinkat(folder_, temporary_.constData(), 0);
        temporary_.clear();
        return fail(error, code);
    }
    temporary_.clear();
    return true;
}

void NewFileInFolder::cancel() {
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    if (!temporary_.isEmpty() && folder_ >= 0)
        ::unlinkat(folder_, temporary_.constData(), 0);
    temporary_.clear();
}

}  // namespace platform
