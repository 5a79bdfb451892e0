#pragma once

// The one way a decoded frame is made 48 kHz stereo planar float: the whole
// decode and the sound reader build their resampler here, so the two give
// the same samples.
//
// Threading: any thread; the context belongs to its caller.

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace vorn {

// A resampler for frames like `in` (layout taken from the codec's channel
// count when the frame has none). False on failure, with *swr freed.
bool openStereoResampler(SwrContext** swr, const AVFrame* in, int codecChannels);

} // namespace vorn
