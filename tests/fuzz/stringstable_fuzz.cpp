// libFuzzer target for the Mac strings tables: the input is a whole "Localizable.strings" file
// (UTF-8 or UTF-16 with its mark), parsed from memory and loaded from a file. Whatever loads
// answers lookups.

#include "mac/engine/StringsTable.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

int memoryFile() {
    static const int fd = memfd_create("Localizable.strings", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (auto table = StringsTable::parse(text, &error)) {
        table->lookup(QStringLiteral("OK"));
        table->lookup(QString());
    }
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    StringsTable::load(QStringLiteral("/proc/self/fd/%1").arg(fd), &error);
    return 0;
}
