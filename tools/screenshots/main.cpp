// Writes the guide's pictures: every view of a demonstration desk in each
// theme, as "<theme>-<view>.png" in the folder given (docs/pictures when
// none is). Runs offscreen; needs no display and no sound card.
// Usage: vorn_screenshots [OUT_DIR]

#include "demo_desk.h"
#include "desk_pictures.h"

#include "style/look.h"
#include "style/theme.h"
#include "util/background.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>

#include <cstdio>

// One desk serves all themes and views, so the sounds are started once. A failed picture is
// counted and the run goes on, so the others are still made and the exit code is 1; a folder or
// library that cannot be opened ends the run at once.
int main(int argc, char** argv) {
    using namespace vorn;
    // This must come before QApplication, which picks its platform plugin as it is constructed. A
    // value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/pictures");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(out));
        return 1;
    }
    loadDeskFonts();
    int failures = 0;
    {
        // The inner scope destroys the desk and its window before the worker pools are finished
        // and the application object goes.
        shots::DemoDesk desk(QStringLiteral(VORN_FIXTURE_AUDIO));
        if (!desk.ready()) {
            std::fprintf(stderr, "the demonstration library did not open\n");
            return 1;
        }
        if (!desk.soundEverything()) {
            std::fprintf(stderr, "the playlist, the scene and the pad did not all start sounding\n");
            ++failures;
        }
        for (const Theme& theme : themes())
            for (const auto& v : shots::viewPictures()) {
                const QImage picture = shots::grabView(desk, v.view, theme.id);
                const QString path = QDir(out).filePath(QStringLiteral("%1-%2.png").arg(theme.id, QString::fromLatin1(v.name)));
                const qint64 bytes = shots::savePicture(picture, path);
                std::printf("%s %dx%d %lld bytes\n", qPrintable(path), picture.width(), picture.height(),
                            static_cast<long long>(bytes));
                // savePicture gives -1 for a failed write, and a size over the limit when 256
                // colours were not enough.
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
