/*
 * Turns the states the store reports into undo steps by comparing each document with the last one
 * seen. A caller's note of record and kind holds only while its operation runs, so it names a
 * change only if the store reports it before the operation returns. A new document then extends
 * the top step or pushes another. Undo and redo move steps between two stacks and hand a document
 * back with m_applying set, which keeps it from being recorded again.
 */
#include "desk/edit_history.h"

namespace vorn {

namespace {
const QString kImport = QStringLiteral("import");
} // namespace

EditHistory::EditHistory(LibraryStore& store, TimerService& timers) : m_store(store), m_timers(timers) {
    m_subscription = m_store.subscribe([this](const StoreState& s) { onState(s); });
}

void EditHistory::change(const QString& record, Kind kind, const std::function<Doc(const Doc&)>& edit) {
    during(record, kind, [&] { m_store.setLib(edit); });
}

void EditHistory::during(const QString& record, Kind kind, const std::function<void()>& operation) {
    m_nextRecord = record;
    m_nextKind = kind;
    m_noted = true;
    // A named change cancels a pending open, so a later document without a note isn't taken for an
    // opened file.
    m_expectOpen = false;
    operation();
    m_noted = false; // a refused edit changes nothing and names nothing after it
}

void EditHistory::amend(const std::function<Doc(const Doc&)>& edit) {
    m_applying = true;
    m_store.setLib(edit);
    m_applying = false;
    // With m_last moved past the top step's after, the next edit of the same record starts a new
    // step.
    m_last = m_store.lib();
}

void EditHistory::expectOpen() { m_expectOpen = true; }

void EditHistory::onState(const StoreState& state) {
    const bool importing = state.busy.has_value();
    // The flag outlives this state: it waits for the next recorded document or the next import.
    if (m_importing && !importing)
        m_importClosing = true;
    else if (importing)
        m_importClosing = false;
    m_importing = importing;

    if (!state.lib || state.lib == m_last)
        return;
    if (!m_last || m_applying) {
        m_last = state.lib; // the first document (loaded), or an undo's own
        return;
    }
    // Must run before m_last moves on, since a new step takes m_last as its before.
    record(state.lib);
    m_last = state.lib;
}

void EditHistory::record(const Doc& next) {
    QString key;
    Kind kind = Kind::Edit;
    if (m_noted) {
        key = m_nextRecord;
        kind = m_nextKind;
    } else if (m_importing || m_importClosing) {
        key = kImport;
    } else if (m_expectOpen) {
        kind = Kind::Open;
        m_expectOpen = false;
    }
    const bool merge = m_importClosing && key == kImport;
    m_noted = false;
    m_importClosing = false;

    const qint64 now = m_timers.nowMs();
    m_redo.clear();
    Step* top = m_undo.empty() ? nullptr : &m_undo.back();
    // A removal is always a step of its own, so one Ctrl+Z brings back just what went.
    const bool sameBurst = top && kind != Kind::Removal && !key.isEmpty() && !top->closed && top->record == key
                           && top->after == m_last
                           && (key == kImport || now - top->lastAt <= kBurstMs);
    if (sameBurst || (merge && top && top->record == kImport)) {
        top->after = next;
        // The gap counts from the latest change, not the first: edits at 0, 900 and 1800 ms make
        // one step, and one at 2801 ms starts another.
        top->lastAt = now;
        if (top->after == top->before) // an import taken back whole
            m_undo.pop_back();
    } else {
        m_undo.push_back(Step{m_last, next, key, now});
        while (m_undo.size() > kSteps)
            m_undo.pop_front();
    }
    m_note = kind == Kind::Removal ? QStringLiteral("Removed. Ctrl+Z puts it back.")
             : kind == Kind::Open  ? QStringLiteral("Opened. Ctrl+Z puts the previous library back.")
                                   : QString();
    changed();
}

void EditHistory::apply(const Doc& doc) {
    m_applying = true;
    m_store.setLib(doc);
    m_applying = false;
    m_last = m_store.lib();
    m_note.clear();
    changed();
}

bool EditHistory::undo() {
    if (m_undo.empty() || !m_store.lib())
        return false;
    Step step = m_undo.back();
    m_undo.pop_back();
    step.closed = true;
    m_redo.push_back(step);
    apply(step.before);
    return true;
}

bool EditHistory::redo() {
    if (m_redo.empty() || !m_store.lib())
        return false;
    Step step = m_redo.back();
    m_redo.pop_back();
    step.closed = true;
    // Needs no trim to kSteps: redo holds only steps taken from undo, and a recorded change
    // empties it.
    m_undo.push_back(step);
    apply(step.after);
    return true;
}

void EditHistory::changed() {
    if (m_listener)
        m_listener();
}

} // namespace vorn
