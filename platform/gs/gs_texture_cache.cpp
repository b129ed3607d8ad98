// Texture cache of the software GS: decoded level-0 images in a fixed pool, validated against
// the page versions of local memory, TEXA and, for indexed textures, the CLUT entries they
// read. The texture found last is watched: while the write serial has not moved since, no
// write has reached its pages, and it is returned without that check.
#include "gs_texture_cache.h"

#include <algorithm>
#include <cstring>

namespace gs::detail {

u64 g_textures_decoded = 0;

namespace {

constexpr u32 kEntries = 16;
constexpr u32 kPoolTexels = 4u << 20;  // four 1024 x 1024 textures
// TEX0 fields that change the decoded image: TBP0, TBW, PSM, TW, TH and CPSM, CSM, CSA.
constexpr u64 kTex0KeyMask = ((u64{1} << 34) - 1) | (((u64{1} << 10) - 1) << 51);

// Pages listed by number when a texture lies in few of them (most do), for a cheaper sum.
constexpr u32 kListedPages = 8;

// The CLUT buffer entries ClutLookup reads for every index of a texture format: none for
// direct colours, else one run, or two where the entries wrap round the buffer or lie in both
// halves of a 32-bit CLUT.
struct ClutRuns {
  u32 n = 0;
  u32 start[2], count[2];
  void Add(u32 from, u32 entries) {
    start[n] = from;
    count[n++] = entries;
  }
};
ClutRuns ClutRunsOf(const Ctx& c) {
  ClutRuns r;
  const u32 psm = c.tex0.PSM(), cpsm = c.tex0.CPSM();
  if (IsDirectTexture(psm)) return r;
  // A reserved mode's texel is a whole word: any entry.
  const u32 indices = IsIndexed8(psm) ? 256 : IsIndexed(psm) ? 16 : 512;
  if ((cpsm == PSMCT32 || cpsm == PSMCT24) && c.tex0.CSM() == 0) {  // ((CSA & 15) * 16 + index) & 255, and + 256
    if (indices >= 256) {
      r.Add(0, 512);
    } else {
      r.Add((c.tex0.CSA() & 15) * 16, 16);
      r.Add((c.tex0.CSA() & 15) * 16 + 256, 16);
    }
  } else {  // (CSA * 16 + index) & 511
    const u32 from = c.tex0.CSA() * 16, first = std::min(indices, 512 - from);
    r.Add(from, first);
    if (first < indices) r.Add(0, indices - first);
  }
  return r;
}

struct Entry {
  bool used = false;
  u64 tex0 = 0, texa = 0;
  u64 memory_version = 0, clut_version = 0, page_sum = 0;
  u32 npages = 0;  // pages of tex.pages; listed in `page` when at most kListedPages
  u32 page[kListedPages];
  ClutRuns clut_runs;  // the CLUT entries the texels were looked up in, and their values then
  u16 clut[512];
  CachedTexture tex{};
};

Entry g_entries[kEntries];
u32 g_next_entry = 0;
u32 g_last_entry = 0;  // the entry found last: a run of primitives binds the same texture
u32 g_pool[kPoolTexels];
u32 g_pool_used = 0;
const CachedTexture kNoTexture{};
u64 g_watched_serial = ~u64{0};  // g_write_serial when g_entries[g_last_entry] was found valid

u64 PageSum(const Entry& e) {
  u64 sum = 0;
  if (e.npages <= kListedPages) {
    for (u32 i = 0; i < e.npages; ++i) sum += g_page_version[e.page[i]];
    return sum;
  }
  for (u32 w = 0; w < kPageCount / 64; ++w)
    for (u64 bits = e.tex.pages[w]; bits; bits &= bits - 1) sum += g_page_version[w * 64 + u32(__builtin_ctzll(bits))];
  return sum;
}

// True when no CLUT load since e was decoded changed the entries its texels were looked up
// in. A texture bound with CLD 1 reloads its CLUT at every bind, most often with the same
// values, so a load alone leaves the entry valid.
bool ClutUnchanged(Entry& e) {
  if (e.clut_version == g_clut_version) return true;
  for (u32 i = 0, at = 0; i < e.clut_runs.n; at += e.clut_runs.count[i++])
    if (std::memcmp(e.clut + at, g.clut + e.clut_runs.start[i], e.clut_runs.count[i] * sizeof(u16)) != 0)
      return false;
  e.clut_version = g_clut_version;
  return true;
}

bool Valid(Entry& e, u64 tex0, u64 texa) {
  return e.used && e.tex0 == tex0 && e.texa == texa && e.memory_version == g_memory_version &&
         e.page_sum == PageSum(e) && ClutUnchanged(e);
}

// Lists the pages of e->tex.pages (in page order) when there are few.
void ListPages(Entry* e) {
  e->npages = 0;
  for (u32 w = 0; w < kPageCount / 64; ++w)
    for (u64 bits = e->tex.pages[w]; bits; bits &= bits - 1) {
      if (e->npages < kListedPages) e->page[e->npages] = w * 64 + u32(__builtin_ctzll(bits));
      ++e->npages;
    }
}

void Decode(const Ctx& c, Entry* e) {
  const TexLevel& l = c.level[0];
  u32 n = l.w * l.h;
  if (g_pool_used + n > kPoolTexels) {  // pool full: start again
    for (Entry& old : g_entries) old.used = false;
    g_pool_used = 0;
  }
  u32* out = g_pool + g_pool_used;
  g_pool_used += n;
  CachedTexture& t = e->tex;
  t = CachedTexture{};
  t.texels = out;
  t.w = l.w;
  t.h = l.h;
  u32 psm = c.tex0.PSM();
  u32 units = c.tl->page_units;
  // Each texel's element read, its page recorded, and its colour `colour(raw)` stored. The
  // fields are copied in, where the stores of texels could not be taken to leave them alone.
  const auto texels = [&c, &t, out, units, psm, l](auto colour) {
    for (u32 y = 0; y < l.h; ++y)
      for (u32 x = 0; x < l.w; ++x) {
        u32 el = ElementAddress(*c.tl, l.tbp, l.tbw, x, y);
        u32 byte = units == 2048 ? el * 4 : units == 4096 ? el * 2 : units == 8192 ? el : el >> 1;
        u32 page = (byte >> kPageShift) & (kPageCount - 1);
        t.pages[page >> 6] |= u64{1} << (page & 63);
        out[y * l.w + x] = colour(LoadElement(psm, el));
      }
  };
  if (IsIndexed(psm)) {  // the CLUT looked up once for each index, not at every texel
    u32 palette[256];
    for (u32 i = 0, count = IsIndexed8(psm) ? 256 : 16; i < count; ++i) palette[i] = Pack32(ClutLookup(c, i));
    texels([&](u32 index) { return palette[index]; });
  } else {
    texels([&](u32 raw) { return Pack32(DecodeTexel(c, raw)); });
  }
  e->used = true;
  e->memory_version = g_memory_version;
  e->clut_version = g_clut_version;
  e->clut_runs = ClutRunsOf(c);
  for (u32 i = 0, at = 0; i < e->clut_runs.n; at += e->clut_runs.count[i++])
    std::memcpy(e->clut + at, g.clut + e->clut_runs.start[i], e->clut_runs.count[i] * sizeof(u16));
  ++g_textures_decoded;
  ListPages(e);
  e->page_sum = PageSum(*e);
}

// The entry holding the texture, checked, or a new one decoded, which becomes the watched one:
// out of line, so that the usual hit on the watched entry takes no register saves.
[[gnu::noinline]] const CachedTexture& FindOrDecode(const Ctx& c, u64 tex0, u64 texa) {
  u32 found = kEntries;
  for (u32 i = 0; i < kEntries && found == kEntries; ++i) {
    const u32 at = (g_last_entry + i) % kEntries;  // the watched entry first
    if (Valid(g_entries[at], tex0, texa)) found = at;
  }
  if (found == kEntries) {
    found = g_next_entry;
    g_next_entry = (g_next_entry + 1) % kEntries;
    Entry& e = g_entries[found];
    e.tex0 = tex0;
    e.texa = texa;
    Decode(c, &e);
    ++g_write_serial;  // the entry may have held the watched texture
  } else if (found != g_last_entry) {
    ++g_write_serial;  // writes that skipped the new texture's pages were checked against the old one
  }
  g_last_entry = found;
  g_watched_texture = &g_entries[found].tex;
  g_watched_serial = g_write_serial;
  return g_entries[found].tex;
}

}  // namespace

const CachedTexture* g_watched_texture = &kNoTexture;

const CachedTexture& CachedLevel0(const Ctx& c) {
  const u64 tex0 = c.tex0.v & kTex0KeyMask, texa = g.regs[TEXA];
  const Entry& e = g_entries[g_last_entry];
  if (g_watched_serial == g_write_serial && e.tex0 == tex0 && e.texa == texa) [[likely]]
    return e.tex;
  return FindOrDecode(c, tex0, texa);
}

}  // namespace gs::detail
