#include "audio/ffmpeg_resampler.h"

#include "audio/audio_buffer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vorn {

bool openStereoResampler(SwrContext** swr, const AVFrame* in, int codecChannels) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout{};
    if (in->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&inLayout, &in->ch_layout);
    else
        av_channel_layout_default(&inLayout, codecChannels > 0 ? codecChannels : 2);
    int err = swr_alloc_set_opts2(swr, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &inLayout, AVSampleFormat(in->format),
                                  in->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // A downmix of more than two channels is scaled so that it cannot go
    // past full scale (left alone, 5.1 sums to peaks of 2.2).
    if (err >= 0)
        err = av_opt_set_double(*swr, "rematrix_maxval", 1.0, 0);
    if (err < 0 || swr_init(*swr) < 0) {
        swr_free(swr);
        return false;
    }
    return true;
}

} // namespace vorn
