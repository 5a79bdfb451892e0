/*
 * Builds a sound from a whole buffer or a streamed head.
 */
#include "audio/sound.h"

namespace vorn {

Sound::Sound(AudioBufferPtr whole)
    : m_head(std::move(whole)), m_frames(m_head->frames()), m_claimed(m_head->claimedSeconds()) {}

// m_head is initialised first, so its length is read after the move.
Sound::Sound(AudioBufferPtr head, std::int64_t frames, QString path, SeekIndexPtr index, double claimedSeconds)
    : m_head(std::move(head)), m_frames(std::max(frames, m_head->frames())), m_path(std::move(path)), m_index(std::move(index)),
      m_claimed(claimedSeconds) {}

} // namespace vorn
