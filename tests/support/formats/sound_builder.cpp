// Byte writers of the sound banks, enemy SE packs and the SE map.
#include "support/formats/sound_builder.h"

#include <algorithm>
#include <cstring>

namespace fixture {

namespace {
// Writes sound banks, packs of banks and the SE map as plain bytes. Offsets that are not known yet
// are written as zeros and patched once their target has been placed; TltFile instead builds trial
// files to learn where payloads fall. SePack and BuildSeMap can also report the offsets they used,
// so a caller can find a row or bank without repeating the layout.
constexpr u32 kNameField = 32;
constexpr u32 kPackCountAt = 10;
constexpr u32 kPackTableAt = 28;

ByteVec Filler(u32 n) {
  // A fixed pattern starting 99, 106, 113; the bytes repeat only after 256.
  ByteVec v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 7 + 99);
  return v;
}

void Name(Bytes& w, const std::string& name) {
  ByteVec field(kNameField, 0);
  // A name of 32 characters or more fills the field and leaves no closing zero.
  std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), kNameField));
  w.Raw(field);
}
}  // namespace

ByteVec TltFile(const Tlt& t, std::span<const u8> info, u32 payload_align) {
  struct Part {
    const char (*tag)[5];
    const ByteVec* payload;
  };
  std::vector<Part> parts;
  if (!t.header.empty()) parts.push_back({&"KSHD", &t.header});
  if (!t.body.empty()) parts.push_back({&"KSBD", &t.body});
  if (!t.sequence.empty()) parts.push_back({&"KSSQ", &t.sequence});
  // Header size of each part, 16 unless alignment widens it; shares its index with parts, from
  // which empty sections are absent.
  std::vector<u32> heads(parts.size(), 16);
  auto build = [&](KdcaBuilder* b) {
    if (!info.empty()) {
      ByteVec extra(info.begin(), info.end());
      extra.resize((extra.size() + 3) / 4 * 4, 0);
      b->SetHeaderExtra(std::move(extra));
    }
    std::vector<ByteVec> list0;
    for (size_t i = 0; i < parts.size(); ++i) {
      list0.push_back(Chunk(*parts[i].tag, *parts[i].payload, 0, 0, heads[i]));
    }
    b->AddList(list0);
    b->AddList({Chunk("KSBD", Filler(16))});
    return b->Build();
  };
  // Each widened header moves only the chunks after it: fix them in order.
  for (size_t i = 0; payload_align != 0 && i < parts.size(); ++i) {
    // A fresh builder for every trial, because build adds its lists to the one it is given.
    KdcaBuilder probe;
    build(&probe);
    const u32 payload = probe.ChunkOffset(0, static_cast<u32>(i)) + heads[i];
    // Widens the header by what the payload lacks: at 52 with alignment 16 it adds 12, reaching
    // 64. The outer remainder adds nothing when the payload is already aligned.
    heads[i] += (payload_align - payload % payload_align) % payload_align;
  }
  KdcaBuilder b;
  return build(&b);
}

EeImage MakeTlt(const Tlt& t, u32 align) { return EeImage(TltFile(t), align); }

ByteVec TltInfoBytes(u32 kind, u32 id, u8 port_bank) {
  Bytes w;
  w.U32(kind);
  w.U32(id);
  w.U8(port_bank);
  w.Zeros(11);
  return w.Data();
}

ByteVec SePack(const std::vector<ByteVec>& banks, u32 align, std::vector<u32>* offsets) {
  Bytes w;
  w.Zeros(kPackCountAt);
  w.U16(static_cast<u16>(banks.size()));
  // 10 bytes, the 2-byte count and these 16 bring the table to offset 28.
  w.Zeros(kPackTableAt - kPackCountAt - 2);
  std::vector<u32> fields;
  // The whole table is reserved before the first bank, since a bank's offset depends on the sizes
  // of those before it.
  for (size_t i = 0; i < banks.size(); ++i) fields.push_back(w.U32(0));
  std::vector<u32> at;
  for (size_t i = 0; i < banks.size(); ++i) {
    w.Align(align);
    at.push_back(w.Raw(banks[i]));
    w.Patch32(fields[i], at.back());
  }
  if (offsets) *offsets = at;
  return w.Data();
}

ByteVec BuildSeMap(const SeMap& m, SeMapLayout* layout) {
  SeMapLayout l;
  Bytes w;
  w.Tag("SEMP");
  w.Zeros(12);
  auto block = [&w](const char (&tag)[5], size_t rows) {
    // The block's offset is that of its tag, so the rows start 16 bytes later.
    const u32 at = w.Tag(tag);
    w.U32(static_cast<u32>(rows));
    w.Zeros(8);
    return at;
  };
  l.file_block = block("SEPK", m.files.size());
  for (const SeMapFile& f : m.files) {
    // File rows differ in length, 36 bytes plus 4 for each id, so their offsets are recorded and
    // cannot be computed from an index.
    l.file_rows.push_back(w.Size());
    Name(w, f.name);
    w.U16(static_cast<u16>(f.kept));
    w.U16(static_cast<u16>(f.ids.size()));
    for (u32 id : f.ids) w.U32(id);
  }
  l.request_block = block("SEBD", m.requests.size());
  for (const SeMapRequest& r : m.requests) {
    l.request_rows.push_back(w.Size());
    Name(w, r.name);
    // Five 16-bit values, the last a constant zero, make the row 42 bytes with its name.
    for (s16 v : {r.program, r.first, r.last, r.bank, s16{0}}) w.U16(static_cast<u16>(v));
  }
  l.status_block = block("SERQ", m.status.size());
  for (const SeMapStatus& s : m.status) {
    l.status_rows.push_back(w.Size());
    w.U16(static_cast<u16>(s.se));
    w.U16(static_cast<u16>(s.common));
    w.U32(s.status);
  }
  w.Patch32(SeMapLayout::kFileBlockField, l.file_block);
  w.Patch32(SeMapLayout::kRequestBlockField, l.request_block);
  w.Patch32(SeMapLayout::kStatusBlockField, l.status_block);
  if (layout) *layout = l;
  return w.Data();
}

}  // namespace fixture
