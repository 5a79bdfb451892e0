// Writes the guide's pictures: every view of a demonstration desk in each
// theme, as "<theme>-<view>.png" in the folder given (docs/pictures when
// none is). Runs offscreen; needs no display and no sound card.
// With --sizes, writes instead the desk with a scene open and everything
// sounding at the window sizes a game master meets (1152 x 780 at the first
// start, 1280 x 800, 1920 x 1080), as "<theme>-desk-<W>x<H>.png".
// With --settings, writes the settings sheet at 1280 x 800, 1920 x 1080 and
// 1023 x 768 (where its sections stand in one column), as "<theme>-settings-<W>x<H>.png".
// With --library DIR, writes instead the demonstration library and its
// music into DIR, for the program itself to open with XDG_DATA_HOME=DIR.
// Usage: vorn_screenshots [--sizes | --settings] [OUT_DIR] | --library DIR

#include "demo_desk.h"
#include "desk_pictures.h"

#include "style/look.h"
#include "style/theme.h"
#include "util/background.h"

#include "library/library_document.h"
#include "platform/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace vorn;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--library")) > 0 && !args.isEmpty()) {
        const QDir dir(args.front());
        const QString audio = dir.filePath(QStringLiteral("%1/audio").arg(QLatin1String(kApplicationId)));
        const auto made = shots::demoLibrary(QStringLiteral(VORN_FIXTURE_AUDIO), dir.filePath(QStringLiteral("Table music")));
        QFile file(audio + QStringLiteral("/library.json"));
        if (!QDir().mkpath(audio) || !file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const std::string text = documentToJsonText(*made.first);
        file.write(text.data(), qint64(text.size()));
        std::printf("%s\n", qPrintable(file.fileName()));
        return 0;
    }
    const bool sizes = args.removeAll(QStringLiteral("--sizes")) > 0;
    const bool settingsSizes = args.removeAll(QStringLiteral("--settings")) > 0;
    const QString out = !args.isEmpty() ? args.front() : QStringLiteral("docs/pictures");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(out));
        return 1;
    }
    loadDeskFonts();
    int failures = 0;
    {
        shots::DemoDesk desk(QStringLiteral(VORN_FIXTURE_AUDIO));
        if (!desk.ready()) {
            std::fprintf(stderr, "the demonstration library did not open\n");
            return 1;
        }
        if (!desk.soundEverything()) {
            std::fprintf(stderr, "the playlist, the scene and the pad did not all start sounding\n");
            ++failures;
        }
        if (sizes) {
            for (const Theme& theme : themes())
                for (const QSize size : {QSize(1152, 780), QSize(1280, 800), QSize(1920, 1080)}) {
                    const QImage picture = shots::grabView(desk, shots::View::Timeline, theme.id, size);
                    const QString path = QDir(out).filePath(
                        QStringLiteral("%1-desk-%2x%3.png").arg(theme.id).arg(size.width()).arg(size.height()));
                    if (!picture.save(path)) {
                        std::fprintf(stderr, "%s: not written\n", qPrintable(path));
                        ++failures;
                    }
                    std::printf("%s\n", qPrintable(path));
                }
        }
        if (settingsSizes) {
            for (const Theme& theme : themes())
                for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(1023, 768)}) {
                    const QImage picture = shots::grabView(desk, shots::View::Settings, theme.id, size);
                    const QString path = QDir(out).filePath(
                        QStringLiteral("%1-settings-%2x%3.png").arg(theme.id).arg(size.width()).arg(size.height()));
                    if (!picture.save(path)) {
                        std::fprintf(stderr, "%s: not written\n", qPrintable(path));
                        ++failures;
                    }
                    std::printf("%s\n", qPrintable(path));
                }
        }
        for (const Theme& theme : sizes || settingsSizes ? std::vector<Theme>() : themes())
            for (const auto& v : shots::viewPictures()) {
                const QImage picture = shots::grabView(desk, v.view, theme.id);
                const QString path = QDir(out).filePath(QStringLiteral("%1-%2.png").arg(theme.id, QString::fromLatin1(v.name)));
                const qint64 bytes = shots::savePicture(picture, path);
                std::printf("%s %dx%d %lld bytes\n", qPrintable(path), picture.width(), picture.height(),
                            static_cast<long long>(bytes));
                if (bytes < 0 || bytes > shots::kMaxPictureBytes) {
                    std::fprintf(stderr, "%s: not written, or over %lld bytes\n", qPrintable(path),
                                 static_cast<long long>(shots::kMaxPictureBytes));
                    ++failures;
                }
            }
    }
    finishWork({QThreadPool::globalInstance(), &decodePool()}, 60000);
    return failures == 0 ? 0 : 1;
}
