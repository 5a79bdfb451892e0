/*
 * Wraps blocking file operations so that a failure comes back as a value: a Problem in a
 * FileResult, or a text from writeAtomically. Reading goes through one chain, readText to
 * readBytes to openForReading, and the last turns away whatever is not a regular file. Of the two
 * ways to write, writeText changes the file in place, while writeAtomically swaps in a finished
 * one. The functions share no state.
 */
#include "platform/file_service.h"

#include <QSaveFile>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorn::files {

namespace {
// The type must be named at each call, because it cannot be deduced from the message.
template <typename T> FileResult<T> fail(const QString& message) {
    return {std::nullopt, Problem{ProblemReason::Unknown, message, {}}};
}
// Takes the value by copy or move and moves it on, which lets it carry a move-only unique_ptr.
template <typename T> FileResult<T> okay(T value) { return {std::move(value), {}}; }
} // namespace

bool exists(const QString& path) { return QFileInfo::exists(path); }

FileResult<bool> createDir(const QString& path) {
    // mkpath also succeeds when the folder is already there, so repeating the call does no harm.
    if (QDir().mkpath(path))
        return okay(true);
    return fail<bool>(QStringLiteral("cannot create folder %1").arg(path));
}

FileResult<std::vector<DirEntry>> listDir(const QString& path) {
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return fail<std::vector<DirEntry>>(QStringLiteral("cannot list folder %1").arg(path));
    std::vector<DirEntry> out;
    // Hidden and System bring in dot files and broken links too. The order is whatever the file
    // system gives, so callers that need one must sort.
    const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Unsorted);
    out.reserve(std::size_t(infos.size()));
    // The folder and file flags follow a link to its target: a link to a folder has both isDir and
    // isSymlink set, and a broken link only isSymlink.
    for (const QFileInfo& info : infos)
        out.push_back({info.fileName(), info.isDir(), info.isFile(), info.isSymLink()});
    return okay(std::move(out));
}

FileResult<std::unique_ptr<QFile>> openForReading(const QString& path) {
    auto f = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    // Opened without blocking and looked at before anything is read: a
    // named pipe with no writer (or a device) would otherwise hold the
    // reading thread forever. Only regular files are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail<std::unique_ptr<QFile>>(QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // Asks the open descriptor and not the path, so the file checked is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail<std::unique_ptr<QFile>>(QStringLiteral("cannot read %1: not a regular file").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the QFile owns the descriptor and closes it when destroyed; until then each
    // failure has to close it by hand.
    if (!f->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail<std::unique_ptr<QFile>>(QStringLiteral("cannot read %1: %2").arg(path, f->errorString()));
    }
#else
    // A missing file passes this test on purpose of the open below, which reports the system's
    // reason for it.
    if (QFileInfo info(path); info.exists() && !info.isFile())
        return fail<std::unique_ptr<QFile>>(QStringLiteral("cannot read %1: not a regular file").arg(path));
    if (!f->open(QIODevice::ReadOnly))
        return fail<std::unique_ptr<QFile>>(QStringLiteral("cannot read %1: %2").arg(path, f->errorString()));
#endif
    return okay(std::move(f));
}

FileResult<QByteArray> readBytes(const QString& path) {
    auto opened = openForReading(path);
    if (!opened)
        return fail<QByteArray>(opened.error.message);
    QFile& f = **opened.value;
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got before an error, so only this check tells a broken read from
    // a short or empty file.
    if (f.error() != QFileDevice::NoError)
        return fail<QByteArray>(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return okay(std::move(bytes));
}

FileResult<QString> readText(const QString& path) {
    auto bytes = readBytes(path);
    if (!bytes)
        return fail<QString>(bytes.error.message);
    // Decoding does not fail: invalid UTF-8 turns into replacement characters.
    return okay(QString::fromUtf8(*bytes.value));
}

FileResult<bool> writeText(const QString& path, const QString& text) {
    QFile f(path);
    // Truncate drops the old contents at once, so a write that fails later leaves the file
    // incomplete.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail<bool>(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = text.toUtf8();
    // QFile buffers, so a full disk may show only at the flush.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return fail<bool>(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    return okay(true);
}

std::optional<QString> writeAtomically(const QString& path, std::string_view bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    if (f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        // Taken before cancelling, while the failed write is still the last operation.
        const QString why = f.errorString();
        f.cancelWriting();
        return QStringLiteral("%1: %2").arg(path, why);
    }
    if (!f.commit()) // flushes to disk, then renames over the old file
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    return std::nullopt;
}

FileResult<bool> remove(const QString& path) {
    QFile f(path);
    // Deleting a file that does not exist counts as a failure.
    if (f.remove())
        return okay(true);
    return fail<bool>(QStringLiteral("cannot delete %1: %2").arg(path, f.errorString()));
}

} // namespace vorn::files
