#pragma once
// A file written into a folder under a name it takes only when complete. The bytes go to a new
// file of a random hidden name in the same folder, created without following links; commit
// renames it over the name. A link planted under either name is never followed: a link under
// the final name is replaced itself, what it points to stays as it was. Until commit the name
// keeps what it held; a write that is not committed leaves nothing behind.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace platform {

class NewFileInFolder {
public:
    NewFileInFolder() = default;
    ~NewFileInFolder();
    NewFileInFolder(const NewFileInFolder&) = delete;
    NewFileInFolder& operator=(const NewFileInFolder&) = delete;

    // Opens folder and creates the hidden file beside name (a plain name without '/'). False
    // with the system's reason in error.
    bool open(const QString& folder, const QString& name, QString* error);
    // Appends length bytes; false with the reason when they are not all written.
    bool write(const std::uint8_t* data, std::size_t length, QString* error);
    // Writes the data out, closes the file and gives it the name, replacing what had it. False
    // with the reason when any of that fails; the hidden file is then removed.
    bool commit(QString* error);
    // Removes the hidden file; the name keeps what it held.
    void cancel();

private:
    int folder_ = -1;
    int file_ = -1;
    QByteArray temporary_;
    QByteArray name_;
};

}  // namespace platform
