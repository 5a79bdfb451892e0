#pragma once

// The file operations the desk may use: test existence, create a folder, list
// a folder, read bytes or text, write text, delete. Any path is allowed: the
// desk reads music and library copies from wherever the user keeps them.
//
// Threading: any thread. These block on the disk, so the desk calls them from
// the worker pool, never from the GUI thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "util/problem.h"

#include <QFile>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn {

// A failure names the path and the system's reason in its message.
template <typename T> struct FileResult {
    std::optional<T> value;
    Problem error;
    explicit operator bool() const { return value.has_value(); }
};

struct DirEntry {
    QString name;
    bool isDir = false;
    bool isFile = false;
    bool isSymlink = false;
};

namespace files {

bool exists(const QString& path);
FileResult<bool> createDir(const QString& path); // with every missing parent
FileResult<std::vector<DirEntry>> listDir(const QString& path);
FileResult<QByteArray> readBytes(const QString& path);
// Opens a regular file for reading (never a pipe or a device).
FileResult<std::unique_ptr<QFile>> openForReading(const QString& path);
FileResult<QString> readText(const QString& path); // UTF-8
FileResult<bool> writeText(const QString& path, const QString& text); // UTF-8, replaces the file
FileResult<bool> remove(const QString& path);
// Writes the bytes beside the file, flushes them and renames them over it,
// so a crash mid-write leaves the previous file rather than a torn one.
// None on success, else the path and the system's reason.
std::optional<QString> writeAtomically(const QString& path, std::string_view bytes);

} // namespace files
} // namespace vorn
