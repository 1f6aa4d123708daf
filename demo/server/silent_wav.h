#pragma once

// A silent PCM WAV track: Chromium plays it in a <video> element without proprietary codecs.

#include <string>

namespace autostudy::demo {

inline constexpr int kWavSampleRate = 8000;

// 16-bit mono samples, all zero, lasting the given seconds (at least 1).
std::string SilentWav(int seconds);

}  // namespace autostudy::demo
