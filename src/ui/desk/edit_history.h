#pragma once

// Undo and redo of the document changes made in the desk. The document is
// immutable, so a step is just the document before and after a change.
// The last 100 steps are kept; changes to one record that follow each other
// within a second (a fader dragged, a name typed) make one step, and so do
// all the batches and the merge of one folder import. A new change after an
// undo drops the steps that could be redone. Undo never touches sound: it
// only hands the store an older document.
//
// Threading: GUI thread.

#include "library/library_store.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <deque>
#include <functional>
#include <vector>

namespace vorn {

class EditHistory {
public:
    static constexpr std::size_t kSteps = 100;
    static constexpr qint64 kBurstMs = 1000;

    enum class Kind { Edit, Removal, Open };

    EditHistory(LibraryStore& store, TimerService& timers);

    // Applies an edit through the store's setLib, naming the record it
    // changes ("playlist:<id>", …) and whether it removes something.
    void change(const QString& record, Kind kind, const std::function<Doc(const Doc&)>& edit);
    // A change the desk learned rather than one the user made (the length a
    // file really plays): applied, and no step to undo.
    void amend(const std::function<Doc(const Doc&)>& edit);
    // The same for a store operation that edits the document itself.
    void during(const QString& record, Kind kind, const std::function<void()>& operation);
    // The next document that comes without a note is a library file opened.
    void expectOpen();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    std::size_t undoSteps() const { return m_undo.size(); }
    bool undo();
    bool redo();

    // "Removed. Ctrl+Z puts it back." after a removal, "Opened. Ctrl+Z puts
    // the previous library back." after opening a file, until the next
    // change; empty otherwise.
    QString footerNote() const { return m_note; }

    // Called after every change of the history or its note.
    void setListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    struct Step {
        Doc before;
        Doc after;
        QString record;
        qint64 lastAt = 0;
        bool closed = false; // undone or redone: later changes make steps of their own
    };
    void onState(const StoreState& state);
    void record(const Doc& next);
    void apply(const Doc& doc);
    void changed();

    LibraryStore& m_store;
    TimerService& m_timers;
    std::deque<Step> m_undo;
    std::vector<Step> m_redo;
    Doc m_last;
    bool m_applying = false;
    bool m_importing = false;     // an import runs
    bool m_importClosing = false; // an import just ended: its merge comes next
    QString m_nextRecord;
    Kind m_nextKind = Kind::Edit;
    bool m_noted = false;
    bool m_expectOpen = false;
    QString m_note;
    std::function<void()> m_listener;
    Subscription m_subscription;
};

} // namespace vorn
