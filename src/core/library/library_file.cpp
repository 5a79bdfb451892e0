/*
 * Keeps the library as one JSON file in a data folder, with dated backups beside it. Loading goes
 * from a strict parse to a parse of repaired text and finally to an empty library, so the caller
 * gets a usable document in each case, with a Problem when something was wrong. Saving copies the
 * previous file to the backups, thins them out and then replaces the working file. The caller
 * passes in the time, which names the files and decides which backups have aged out. Two further
 * functions read and write a library at a path of the caller's choice, without backups.
 */
#include "library/library_file.h"

#include "platform/file_service.h"

#include "platform/app_paths.h"
#include "library/library_loading.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vorn {

namespace {

constexpr ProblemReason kLoadCorrupt = ProblemReason::LoadCorrupt;
constexpr ProblemReason kSaveFailed = ProblemReason::SaveFailed;

// Colons cannot appear in Windows file names, so they become hyphens. UTC and fixed-width fields
// make the order of the names the order in time, which backupsToDelete relies on when sorting.
QString stamp(const QDateTime& when) {
    QString s = when.toUTC().toString(Qt::ISODateWithMs);
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    s.replace(QLatin1Char('.'), QLatin1Char('-'));
    return s;
}

std::optional<QByteArray> readAll(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so the error state has to be asked
    // separately. An empty file is a success with no bytes.
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString backupName(const QDateTime& when) { return QStringLiteral("library-%1.json").arg(stamp(when)); }

std::optional<QDateTime> backupTime(const QString& name) {
    // library-2026-09-13T00-01-42-029Z.json
    static const QRegularExpression form(
        QStringLiteral("^library-(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2})-(\\d{2})-(\\d{2})-(\\d{3})Z\\.json$"));
    const auto m = form.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    const QDateTime t(QDate(n(1), n(2), n(3)), QTime(n(4), n(5), n(6), n(7)), Qt::UTC);
    // The pattern checks digits only; a month 13 matches it but gives an invalid date, and so no
    // time.
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

QStringList backupsToDelete(QStringList names, const QDateTime& now) {
    // Files without the prefix leave the list here, so they are never proposed for deletion.
    names.removeIf([](const QString& n) { return !n.startsWith(QLatin1String("library-")); });
    std::sort(names.begin(), names.end()); // by UTF-16 units, as the names are ASCII: oldest first
    QSet<QString> keep;
    for (qsizetype i = std::max<qsizetype>(0, names.size() - kBackupsKept); i < names.size(); ++i)
        keep.insert(names[i]);
    // Then the newest of each hour of the last day and of each day of the last week.
    QSet<qint64> hours, days;
    // Walking from newest to oldest makes the first name seen in an hour or day its newest. Hours
    // and days are UTC clock units: at 12:30, backups from 12:10, 12:05 and 11:50 keep 12:10 and
    // 11:50 by the hour rule, but not 12:05.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const auto t = backupTime(names[i]);
        if (!t || !now.isValid() || *t > now)
            continue;
        const qint64 age = t->secsTo(now);
        const qint64 secs = t->toSecsSinceEpoch();
        if (age <= 24 * 3600 && !hours.contains(secs / 3600)) {
            hours.insert(secs / 3600);
            keep.insert(names[i]);
        }
        if (age <= 7 * 24 * 3600 && !days.contains(secs / 86400)) {
            days.insert(secs / 86400);
            keep.insert(names[i]);
        }
    }
    names.removeIf([&](const QString& n) { return keep.contains(n); });
    return names;
}

std::optional<QString> writeFileAtomically(const QString& path, const std::string& text) {
    return files::writeAtomically(path, text);
}

Utf8Repair repairUtf8(const QByteArray& bytes) {
    Utf8Repair out;
    out.text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // The bounds test makes a sequence cut off at the end of the input fail like a malformed one.
    // The narrower limits passed below rule out overlong forms (after E0 and F0), surrogates
    // (after ED) and values above U+10FFFF (after F4).
    const auto cont = [&](qsizetype i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        int length = 0;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xC2 && b <= 0xDF && cont(i + 1))
            length = 2;
        else if (b == 0xE0 && cont(i + 1, 0xA0) && cont(i + 2))
            length = 3;
        else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && cont(i + 1) && cont(i + 2))
            length = 3;
        else if (b == 0xED && cont(i + 1, 0x80, 0x9F) && cont(i + 2))
            length = 3;
        else if (b == 0xF0 && cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3))
            length = 4;
        else if (b >= 0xF1 && b <= 0xF3 && cont(i + 1) && cont(i + 2) && cont(i + 3))
            length = 4;
        else if (b == 0xF4 && cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3))
            length = 4;
        // Only one byte is skipped, so a valid character right after a bad byte survives. The
        // bytes 61 E9 62 give a, U+FFFD, b with one replacement, first at 1; a cut-off E2 82
        // counts as two. firstAt is an offset into the input, not into the longer output.
        if (length == 0) {
            if (out.replaced++ == 0)
                out.firstAt = i;
            out.text.append("\xEF\xBF\xBD"); // U+FFFD
            ++i;
            continue;
        }
        out.text.append(bytes.constData() + i, length);
        i += length;
    }
    return out;
}

LibraryFiles::LibraryFiles(QString dataFolder) : m_folder(std::move(dataFolder)) {}

std::optional<QString> LibraryFiles::defaultDataFolder() {
    const auto base = appDataDir();
    if (!base)
        return std::nullopt;
    return QDir(*base).filePath(QStringLiteral("audio"));
}

QString LibraryFiles::workingFile() const { return QDir(m_folder).filePath(QStringLiteral("library.json")); }

QString LibraryFiles::backupsFolder() const { return QDir(m_folder).filePath(QStringLiteral("backups")); }

LoadResult LibraryFiles::load(const QDateTime& now) const {
    QDir().mkpath(m_folder);
    const QString path = workingFile();
    if (!QFile::exists(path))
        return {emptyLibrary(), std::nullopt};
    // Keep a damaged file under a name of its own, so it outlives the backups.
    const QString aside = QDir(m_folder).filePath(QStringLiteral("library.unreadable-%1.json").arg(stamp(now)));
    QString cause;
    if (const auto bytes = readAll(path, &cause)) {
        auto parsed = parseLibrary(*bytes);
        if (auto* doc = std::get_if<Doc>(&parsed))
            return {*doc, std::nullopt};
        // This first parse error is the one reported if the repair does not help; the second
        // parse's reason is not used.
        cause = std::get<ParseFailure>(parsed).reason;
        // A few bytes that are not UTF-8 (a title from an old tagger) cost
        // those characters, not the library: they become U+FFFD, the rest loads.
        const Utf8Repair repair = repairUtf8(*bytes);
        if (repair.replaced > 0) {
            auto again = parseLibrary(repair.text);
            if (auto* doc = std::get_if<Doc>(&again)) {
                QString detail = QStringLiteral("%1 could not be read and %2 replaced (the first at byte %3)")
                                     .arg(repair.replaced == 1 ? QStringLiteral("1 character")
                                                               : QStringLiteral("%1 characters").arg(repair.replaced),
                                          repair.replaced == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                                     .arg(repair.firstAt);
                if (QFile::copy(path, aside))
                    detail += QStringLiteral("; the original file was kept as %1").arg(aside);
                return {*doc, Problem{kLoadCorrupt, QStringLiteral("library partly unreadable"), detail}};
            }
        }
    }
    // Reached after a failed read as well as a failed parse. The damaged file is copied, not
    // moved, and the message names the copy only if it was made.
    if (QFile::copy(path, aside))
        cause += QStringLiteral("; the unreadable file was kept as %1").arg(aside);
    return {emptyLibrary(), Problem{kLoadCorrupt, QStringLiteral("library unreadable"), cause}};
}

std::optional<Problem> LibraryFiles::save(const std::string& text, const QDateTime& now) const {
    const auto failed = [](const QString& cause) {
        return Problem{kSaveFailed, QStringLiteral("could not write the library"), cause};
    };
    if (!QDir().mkpath(m_folder))
        return failed(QStringLiteral("cannot create folder %1").arg(m_folder));
    const QString path = workingFile();
    // The first save has nothing to back up. Later, a failed backup ends the save before the
    // working file is touched, so the previous library stays in place.
    if (QFile::exists(path)) {
        const QString backups = backupsFolder();
        if (!QDir().mkpath(backups))
            return failed(QStringLiteral("cannot create folder %1").arg(backups));
        // A plain copy: the backup need not reach the disk before the new file does,
        // and a copy within the same millisecond replaces the one before.
        const QString backup = QDir(backups).filePath(backupName(now));
        // QFile::copy refuses to overwrite an existing file, so an older copy of the same name has
        // to go first.
        QFile::remove(backup);
        QFile previous(path);
        if (!previous.copy(backup))
            return failed(QStringLiteral("cannot back up %1 to %2: %3").arg(path, backup, previous.errorString()));
        const QStringList names = QDir(backups).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : backupsToDelete(names, now))
            QFile::remove(QDir(backups).filePath(name)); // a failed deletion is ignored
    }
    // The returned optional holds the error text, so a set value means failure and an empty one
    // success.
    if (const auto error = writeFileAtomically(path, text))
        return failed(*error);
    return std::nullopt;
}

std::optional<Problem> writeLibraryCopy(const QString& path, const std::string& text) {
    if (const auto error = writeFileAtomically(path, text))
        return Problem{kSaveFailed, QStringLiteral("could not write the file"), *error};
    return std::nullopt;
}

std::variant<Doc, Problem> readLibraryCopy(const QString& path) {
    QString cause;
    const auto bytes = readAll(path, &cause);
    if (!bytes)
        return Problem{kLoadCorrupt, QStringLiteral("not JSON"), cause};
    auto parsed = parseLibrary(*bytes);
    if (auto* doc = std::get_if<Doc>(&parsed))
        return *doc;
    const auto& failure = std::get<ParseFailure>(parsed);
    // Text that is not JSON gets a fixed message with the parser's reason as detail; for other
    // failures the reason itself is the message. No repair is tried here, unlike in load.
    if (failure.notJson)
        return Problem{kLoadCorrupt, QStringLiteral("not JSON"), failure.reason};
    return Problem{kLoadCorrupt, failure.reason, QString()};
}

} // namespace vorn
