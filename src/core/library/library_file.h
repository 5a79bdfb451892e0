#pragma once

// The library on disk: "library.json" in the data folder "audio", with its
// "backups" folder holding the ten newest copies of what each save replaced,
// and copies of the library written to or opened from anywhere.
//
// Threading: every function here blocks on the disk; the store runs them on
// the worker pool. They touch no desk state.

#include "util/problem.h"
#include "library/library_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vorn {

inline constexpr int kBackupsKept = 10;

// "library-2026-09-13T00-01-42-029Z.json" for that moment (UTC, milliseconds).
QString backupName(const QDateTime& when);
// Of these file names, the backups to delete, in ascending order: all but
// the ten greatest, the newest of each hour of the day before `now` and the
// newest of each day of the week before it (a burst of edits cannot push
// out yesterday's library).
QStringList backupsToDelete(QStringList names, const QDateTime& now);
// When a backup was made, from its name.
std::optional<QDateTime> backupTime(const QString& name);

// The bytes with every sequence that is not UTF-8 replaced by U+FFFD, one
// for each bad byte; how many there were and the offset of the first.
struct Utf8Repair {
    QByteArray text;
    int replaced = 0;
    qsizetype firstAt = -1;
};
Utf8Repair repairUtf8(const QByteArray& bytes);

struct LoadResult {
    Doc doc; // an empty document when the file could not be read at all
    // Set when it could not be read, or only in part (then doc holds the rest).
    std::optional<Problem> error;
};

class LibraryFiles {
public:
    // dataFolder is the "audio" folder; it is created when missing.
    explicit LibraryFiles(QString dataFolder);
    // "audio" in the application data folder; nothing when it can't be had.
    static std::optional<QString> defaultDataFolder();

    QString dataFolder() const { return m_folder; }
    QString workingFile() const;
    QString backupsFolder() const;

    // No file: an empty document. A file that can't be read, isn't JSON or
    // isn't a library: an empty document and "library unreadable" /
    // "load-corrupt"; the damaged file is first copied aside as
    // "library.unreadable-<time>.json", and the cause says where.
    LoadResult load(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Backs up the working file (when there is one), drops backups beyond
    // ten, then replaces the working file atomically with the text. A failed
    // backup leaves the working file untouched.
    std::optional<Problem> save(const std::string& text, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

private:
    QString m_folder;
};

// Writes text to a file, atomically (written beside it, flushed, renamed over).
std::optional<QString> writeFileAtomically(const QString& path, const std::string& text);

// A library copy written anywhere: "could not write the file" / "save-failed".
std::optional<Problem> writeLibraryCopy(const QString& path, const std::string& text);
// A library file read from anywhere: "not JSON" (or the validation text) / "load-corrupt".
std::variant<Doc, Problem> readLibraryCopy(const QString& path);

} // namespace vorn
