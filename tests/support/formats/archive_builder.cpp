// Packed archive and string table writers, and the archive LZ encoder.
#include "support/formats/archive_builder.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace bdafix {
namespace {

// Writes packed archives and string tables as byte images. LzEncode turns data into control bits
// and bytes through TokenWriter, PackedHeader supplies what precedes such a stream, and Archive
// collects entries until Build lays them out. Build and Table both write their rows first with a
// zero offset, then append the data and patch each offset once it is known.
constexpr u32 kMaxLongDistance = 8191;  // 8,192 back would read as the end token
constexpr u32 kMaxShortDistance = 256;
constexpr u32 kMaxLength = 256;
constexpr u32 kMinMatch = 3;
constexpr u32 kCandidates = 256;

// Control bits most significant first; a control byte is placed where its first bit is needed.
class TokenWriter {
 public:
  // Reserves a control byte when the previous one is used up, so data bytes written meanwhile land
  // after it. The order of Bit and Byte calls therefore fixes the layout.
  void Bit(u32 b) {
    if (bits_ == 0) {
      ctrl_at_ = static_cast<u32>(out_.size());
      out_.push_back(0);
      bits_ = 8;
    }
    --bits_;
    if (b) out_[ctrl_at_] = static_cast<u8>(out_[ctrl_at_] | 1u << bits_);
  }
  void Byte(u32 v) { out_.push_back(static_cast<u8>(v)); }
  fixture::ByteVec Take() { return std::move(out_); }

 private:
  fixture::ByteVec out_;
  u32 ctrl_at_ = 0;
  u32 bits_ = 0;
};

u32 Key(const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16; }

}  // namespace

fixture::ByteVec LzEncode(std::span<const u8> data) {
  TokenWriter w;
  std::unordered_map<u32, std::vector<u32>> seen;
  const u32 n = static_cast<u32>(data.size());
  auto remember = [&](u32 at) {
    // Positions with fewer than three bytes left are skipped, as Key would read past the end.
    if (at + kMinMatch <= n) seen[Key(&data[at])].push_back(at);
  };
  u32 i = 0;
  while (i < n) {
    u32 best_len = 0, best_dist = 0;
    if (i + kMinMatch <= n) {
      auto it = seen.find(Key(&data[i]));
      if (it != seen.end()) {
        const std::vector<u32>& at = it->second;
        u32 tried = 0;
        // Newest position first: distances only grow, so the first one out of range ends the
        // search, and among equal lengths the nearest wins, which favours the short form.
        for (auto p = at.rbegin(); p != at.rend() && tried < kCandidates; ++p, ++tried) {
          const u32 dist = i - *p;
          if (dist > kMaxLongDistance) break;
          u32 len = 0;
          // The source may run into the bytes being encoded. Five equal bytes become one literal
          // and a copy of length 4 from distance 1.
          const u32 limit = std::min(kMaxLength, n - i);
          while (len < limit && data[*p + len] == data[i + len]) ++len;
          if (len > best_len) {
            best_len = len;
            best_dist = dist;
          }
        }
      }
    }
    if (best_len < kMinMatch) {
      w.Bit(1);
      w.Byte(data[i]);
      remember(i);
      ++i;
      continue;
    }
    w.Bit(0);  // ends the literal run
    if (best_dist <= kMaxShortDistance && best_len <= 5) {
      w.Bit(0);
      // Length 4 at distance 1 gives length bits 1 and 0 (4 - 2 = 2), then the byte 256 - 1 = 255.
      w.Bit((best_len - 2) >> 1);
      w.Bit((best_len - 2) & 1);
      w.Byte(kMaxShortDistance - best_dist);
    } else {
      const u32 v = 8192 - best_dist;
      // Zero length bits announce an extra length byte. Length 12 at distance 300 gives v = 7892,
      // so the bytes are 0xA0, 0xF6 and 11.
      const u32 len_bits = best_len <= 9 ? best_len - 2 : 0;
      w.Bit(1);
      w.Byte((v & 31) << 3 | len_bits);
      w.Byte(v >> 5);
      if (len_bits == 0) w.Byte(best_len - 1);
    }
    // Positions inside the copy are recorded too, so later matches can start there.
    for (u32 k = 0; k < best_len; ++k) remember(i + k);
    i += best_len;
  }
  // The end token is a long copy with offset and length bits all zero, and no length byte follows
  // it.
  w.Bit(0);
  w.Bit(1);
  w.Byte(0);
  w.Byte(0);
  return w.Take();
}

fixture::ByteVec PackedHeader(u32 unpacked, const std::string& ext, u32 header_size) {
  // For ".tm2" the text and its NUL end at 27 + 5 = 32, already a multiple of 4, so the header is
  // 32 bytes.
  if (header_size == 0) header_size = (27 + static_cast<u32>(ext.size()) + 1 + 3) & ~3u;
  fixture::Bytes b;
  b.U32(unpacked + header_size);
  b.U32(0);
  b.U32(header_size);
  b.Zeros(27 - 12);
  b.Raw(std::span(reinterpret_cast<const u8*>(ext.c_str()), ext.size() + 1));
  if (b.Size() < header_size) b.Zeros(header_size - b.Size());
  return b.Data();
}

void Archive::Stored(const std::string& name, fixture::ByteVec data) {
  const u32 size = static_cast<u32>(data.size());
  entries_.push_back({name, std::move(data), false, size});
}

void Archive::Packed(const std::string& name, const fixture::ByteVec& data, const std::string& ext) {
  PackedStream(name, LzEncode(data), static_cast<u32>(data.size()), ext);
}

void Archive::PackedStream(const std::string& name, fixture::ByteVec stream, u32 unpacked, const std::string& ext) {
  fixture::ByteVec all = PackedHeader(unpacked, ext);
  all.insert(all.end(), stream.begin(), stream.end());
  // Counts the stream alone, without the header that is stored in front of it.
  const u32 size = static_cast<u32>(stream.size());
  entries_.push_back({name, std::move(all), true, size});
}

fixture::ByteVec Archive::Build() const {
  fixture::Bytes b;
  b.U32(static_cast<u32>(entries_.size()));
  b.Zeros(12);
  static const u8 kTag[16] = {'B', ' ', 'D', 'a', 't', 'a'};
  b.Raw(kTag);
  std::vector<u32> rows;
  for (const Entry& e : entries_) {
    u8 name[16] = {};
    // At most 15 bytes are copied, so the name field always ends in a zero.
    std::memcpy(name, e.name.c_str(), std::min<std::size_t>(e.name.size(), 15));
    b.Raw(name);
    rows.push_back(b.U32(0));
    b.U32(0);
    b.U32(e.packed ? 0x80000000u : 0);
    b.U32(e.size);
  }
  offsets_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    b.Align(16);
    const u32 at = b.Raw(entries_[i].data);
    b.Patch32(rows[i], at);
    offsets_.push_back(at);
  }
  b.Align(16);
  return b.Data();
}

}  // namespace bdafix

namespace sotfix {

fixture::ByteVec Table(const std::vector<Text>& texts) {
  fixture::Bytes b;
  b.Zeros(12);
  b.U16(static_cast<u16>(texts.size()));
  b.Zeros(18);
  std::vector<u32> fields;
  for (const Text& t : texts) {
    // The letter takes the top byte and the id the lower 24 bits: 'E' with id 1 gives 0x45000001.
    b.U32(static_cast<u32>(static_cast<u8>(t.letter)) << 24 | (t.id & 0xFFFFFF));
    fields.push_back(b.U32(0));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const u32 at = b.Raw(std::span(reinterpret_cast<const u8*>(texts[i].text.c_str()), texts[i].text.size() + 1));
    b.Patch32(fields[i], at);
  }
  return b.Data();
}

}  // namespace sotfix
