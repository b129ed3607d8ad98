// Fixture builders of the sound data files: ".tlt" sound banks (a "KDCA" container whose list 0
// holds the program header "KSHD", the wave body "KSBD" and the sequence "KSSQ", optionally with
// the bank description after the container header), enemy SE packs (banks behind a table of
// offsets) and the SE map "semap.bin".
//
//   fixture::EeImage bank = fixture::MakeTlt({header, body, {}});
//   fixture::SeMap m;
//   m.requests = {{"bank_a.tlt", 3, 100, 110, 5}};
//   fixture::SeMapLayout where;
//   fixture::ByteVec bin = fixture::BuildSeMap(m, &where);   // where.request_block: "SEBD"
#pragma once
#include <span>
#include <string>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace fixture {

// The three parts of a bank; an empty one is left out.
struct Tlt {
  ByteVec header, body, sequence;
};
// A bank file: list 0 with the given chunks, plus a list 1 chunk that readers must ignore. With
// `info` (the 20-byte bank description: kind, id, port bank number at 12) the description
// follows the container's 16-byte header. With `payload_align` the chunk headers are widened so
// that every payload starts on a multiple of it from the file's first byte (banks used in place
// need 64).
ByteVec TltFile(const Tlt& t, std::span<const u8> info = {}, u32 payload_align = 0);
EeImage MakeTlt(const Tlt& t, u32 align = 64);
// The bank description bytes: kind, id and the port bank number at offset 12.
ByteVec TltInfoBytes(u32 kind, u32 id, u8 port_bank = 0);

// An enemy SE pack: the bank count at offset 10, from offset 28 one offset per bank, then the
// banks (each at a multiple of `align`). `offsets` receives where each bank went.
ByteVec SePack(const std::vector<ByteVec>& banks, u32 align = 64, std::vector<u32>* offsets = nullptr);

// "semap.bin" rows. Names are written into their 32-byte fields as given, a name of 32 or more
// characters filling its field without a terminator.
struct SeMapFile {
  std::string name;
  s16 kept = 0;
  std::vector<u32> ids;
};
struct SeMapRequest {
  std::string name;
  s16 program, first, last, bank;
};
struct SeMapStatus {
  s16 se, common;
  u32 status;
};
struct SeMap {
  std::vector<SeMapFile> files;
  std::vector<SeMapRequest> requests;
  std::vector<SeMapStatus> status;
};
// Where the builder put things, so a test can damage a count, an offset or a name.
struct SeMapLayout {
  static constexpr u32 kFileBlockField = 4, kRequestBlockField = 8, kStatusBlockField = 12;
  static constexpr u32 kCountInBlock = 4, kRowsInBlock = 16;
  static constexpr u32 kIdCountInFileRow = 34;
  u32 file_block = 0, request_block = 0, status_block = 0;
  std::vector<u32> file_rows, request_rows, status_rows;
};
// Header "SEMP" with the three block offsets, then the blocks "SEPK", "SEBD" and "SERQ".
ByteVec BuildSeMap(const SeMap& m, SeMapLayout* layout = nullptr);

}  // namespace fixture
