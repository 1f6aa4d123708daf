/*
 * Builds a complete WAV file in memory: a 44-byte header followed by one repeated sample byte.
 */
#include "server/silent_wav.h"

#include <algorithm>
#include <cstdint>

namespace autostudy::demo {
namespace {

// Lowest byte first, as RIFF requires: 4000 in four bytes becomes A0 0F 00 00.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string SilentWav(int seconds) {
  constexpr int kBytesPerSample = 1;
  constexpr char kSilence = static_cast<char>(0x80);  // unsigned 8-bit samples centre on 128
  // Five seconds give 20000 bytes; zero or a negative length counts as one second.
  const uint32_t dataSize =
      static_cast<uint32_t>(std::max(1, seconds)) * kWavSampleRate * kBytesPerSample;
  std::string wav;
  wav.reserve(44 + dataSize);
  wav += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44.
  PutLittleEndian(wav, 36 + dataSize, 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);  // size of the format chunk
  PutLittleEndian(wav, 1, 2);   // PCM
  PutLittleEndian(wav, 1, 2);   // mono
  PutLittleEndian(wav, kWavSampleRate, 4);
  PutLittleEndian(wav, kWavSampleRate * kBytesPerSample, 4);  // byte rate
  PutLittleEndian(wav, kBytesPerSample, 2);                   // block align
  PutLittleEndian(wav, 8 * kBytesPerSample, 2);               // bits per sample
  wav += "data";
  PutLittleEndian(wav, dataSize, 4);
  wav.append(dataSize, kSilence);
  return wav;
}

}  // namespace autostudy::demo
