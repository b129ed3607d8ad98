// Fixture builders for the streamed media the middleware plays: ADX audio files (libavcodec's
// ADX encoder, libavformat's ADX muxer) and Sofdec-style movies (MPEG-1 video from libavcodec and
// up to two ADX audio streams packed into an MPEG-1 program stream by our own packetiser, the
// "Sofdec" private-stream-2 packet first, as the program-stream demuxer expects).
//
//   std::vector<s16> pcm = mediafix::Tone(48000, 2, 24000, 440.0, 8000);
//   std::vector<u8> adx = mediafix::BuildAdx(pcm, 2, 48000);
//   mediafix::MovieSpec m;                       // 64 x 48, 30 pictures a second
//   m.colours = {0xFF0000, 0x00FF00, 0x0000FF};   // one flat colour per picture (0xRRGGBB)
//   m.audio = {adx};                              // audio stream 0 (id 0xC0), 1 (0xC1) ...
//   std::vector<u8> sfd = mediafix::BuildSofdecMovie(m);
#pragma once
#include <functional>
#include <vector>

#include "ee/types.h"

namespace mediafix {

// Interleaved 16-bit samples of a sine tone (`frames` sample frames, every channel alike).
std::vector<s16> Tone(int rate, int channels, int frames, double hz, double amplitude);

// An ADX file of the interleaved samples. The header's sample count is the number of frames.
// Aborts the test program with a message when FFmpeg cannot encode (a broken installation).
std::vector<u8> BuildAdx(const std::vector<s16>& interleaved, int channels, int rate);

struct MovieSpec {
  int width = 64;
  int height = 48;
  int fps = 30;                          // a rate MPEG-1 knows (24, 25, 30, 50, 60)
  std::vector<u32> colours;              // one picture per entry, flat 0xRRGGBB
  std::vector<std::vector<u8>> audio;    // ADX files, audio stream n gets id 0xC0 + n
  // When set, paints picture n (width x height pixels, 0xRRGGBB, row by row) in place of the flat
  // colour.
  std::function<void(size_t n, std::vector<u32>* rgb)> paint;
  int quality = 2;                       // the encoder's quantiser (2 finest, 31 coarsest)
  int gop = 6;                           // pictures from one intra picture to the next
};

// The movie as an MPEG-1 program stream: pack headers, the "Sofdec" private-stream-2 packet,
// then video (0xE0) and audio (0xC0 + n) packets interleaved by time, and the end code.
std::vector<u8> BuildSofdecMovie(const MovieSpec& spec);

}  // namespace mediafix
