#pragma once

// A desk for window tests: virtual timers, preferences in a temporary file,
// a store (without files, or over a data folder of the test's choosing), a
// player on an offline audio context, dialogs answered in advance, and the
// main window over them.

#include "audio/audio_context.h"
#include "library/library_store.h"
#include "desk/library_dialogs.h"
#include "shell/main_window.h"
#include "playback/player.h"
#include "support/event_loop.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

struct AnsweredDialogs final : DeskDialogs {
    std::optional<QString> save, open, folderPath, picture;
    std::optional<QString> saveLibraryPath(QWidget*) override { return save; }
    std::optional<QString> openLibraryPath(QWidget*) override { return open; }
    std::optional<QString> folder(QWidget*) override { return folderPath; }
    std::optional<QString> picturePath(QWidget*) override { return picture; }
};

struct Desk {
    QTemporaryDir dir;
    VirtualTimerService timers;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    AnsweredDialogs dialogs;
    std::unique_ptr<LibraryStore> store;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }};
    std::unique_ptr<MainWindow> window;

    // dataFolder: none for a desk without files.
    explicit Desk(std::optional<QString> dataFolder = std::nullopt, bool open = true) {
        store = std::make_unique<LibraryStore>(
            timers, dataFolder ? std::make_unique<LibraryFiles>(*dataFolder) : nullptr);
        if (open)
            this->open();
    }
    ~Desk() {
        window.reset();
        store.reset();
    }

    void open() {
        window = std::make_unique<MainWindow>(*store, player, prefs, dialogs, timers);
        store->start();
        runUntil([this] { return store->lib() != nullptr; });
    }
    void show() {
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    const Doc& lib() const { return store->lib(); }
    // A section header's add button: "New scene" or "New playlist".
    QPushButton* sectionAdd(const char* text) const {
        for (auto* b : window->findChildren<QPushButton*>(QStringLiteral("sectionAdd")))
            if (b->text() == QLatin1String(text))
                return b;
        return nullptr;
    }
    DocumentEdits& edits() { return window->edits(); }
};

} // namespace vorn::test
