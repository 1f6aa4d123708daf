#pragma once

// A silent PCM WAV track: Chromium plays it in a <video> element without proprietary codecs.

#include <string>

namespace autostudy::demo {

// Low enough that an hour's track stays near 14 MB, within what Chromium's audio decoder takes.
inline constexpr int kWavSampleRate = 4000;

// 8-bit mono samples, all silent (0x80), lasting the given seconds (at least 1).
std::string SilentWav(int seconds);

}  // namespace autostudy::demo
