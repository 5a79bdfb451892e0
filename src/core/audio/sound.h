#pragma once

// What the mixer plays: decoded audio at 48 kHz, stereo float, of an exact
// length in frames known before it plays. A short sound is held whole. A
// long one holds only its head (about 2 s) and names the file the rest is
// read from while it plays, a little ahead, by the stream worker.
//
// Threading: immutable after construction; the audio thread reads the head
// through a raw pointer while the desk holds the shared pointer.

#include "audio/audio_buffer.h"
#include "audio/seek_index.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace vorn {

class Sound {
public:
    // The whole sound, resident.
    explicit Sound(AudioBufferPtr whole);
    // A streamed sound: its head, its exact length, its file and, for a file
    // that cannot seek exactly by itself, where its packets lie.
    Sound(AudioBufferPtr head, std::int64_t frames, QString path, SeekIndexPtr index = {}, double claimedSeconds = 0);

    std::int64_t frames() const { return m_frames; }
    double duration() const { return secondsFromFrames(m_frames); }
    bool streamed() const { return m_head->frames() < m_frames; }
    // The resident part, from frame 0.
    std::int64_t headFrames() const { return m_head->frames(); }
    const float* headLeft() const { return m_head->left(); }
    const float* headRight() const { return m_head->right(); }
    const AudioBufferPtr& head() const { return m_head; }
    // The file a streamed sound is read from (empty for a whole one).
    const QString& path() const { return m_path; }
    // Where the file's packets lie (null when it seeks by itself).
    const SeekIndexPtr& seekIndex() const { return m_index; }
    // The length the file's header claims when the file holds less (a
    // download cut short, played for what it has); 0 when it is whole.
    double claimedSeconds() const { return m_claimed; }
    // What it holds in memory.
    std::size_t bytes() const { return m_head->bytes(); }

private:
    AudioBufferPtr m_head;
    std::int64_t m_frames;
    QString m_path;
    SeekIndexPtr m_index;
    double m_claimed = 0;
};

using SoundPtr = std::shared_ptr<const Sound>;

inline SoundPtr wholeSound(AudioBufferPtr buffer) { return std::make_shared<const Sound>(std::move(buffer)); }

} // namespace vorn
