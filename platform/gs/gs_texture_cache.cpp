// Texture cache of the software GS: decoded level-0 images in a fixed pool, validated per
// primitive against the page versions of local memory, the CLUT version and TEXA.
#include "gs_texture_cache.h"

namespace gs::detail {

namespace {

constexpr u32 kEntries = 16;
constexpr u32 kPoolTexels = 4u << 20;  // four 1024 x 1024 textures
// TEX0 fields that change the decoded image: TBP0, TBW, PSM, TW, TH and CPSM, CSM, CSA.
constexpr u64 kTex0KeyMask = ((u64{1} << 34) - 1) | (((u64{1} << 10) - 1) << 51);

struct Entry {
  bool used = false;
  u64 tex0 = 0, texa = 0;
  u64 memory_version = 0, clut_version = 0, page_sum = 0;
  CachedTexture tex{};
};

Entry g_entries[kEntries];
u32 g_next_entry = 0;
u32 g_pool[kPoolTexels];
u32 g_pool_used = 0;

u64 PageSum(const CachedTexture& t) {
  u64 sum = 0;
  for (u32 w = 0; w < kPageCount / 64; ++w)
    for (u64 bits = t.pages[w]; bits; bits &= bits - 1) sum += g_page_version[w * 64 + u32(__builtin_ctzll(bits))];
  return sum;
}

bool Valid(const Entry& e, u64 tex0, u64 texa) {
  return e.used && e.tex0 == tex0 && e.texa == texa && e.memory_version == g_memory_version &&
         e.clut_version == g_clut_version && e.page_sum == PageSum(e.tex);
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
  for (u32 y = 0; y < l.h; ++y)
    for (u32 x = 0; x < l.w; ++x) {
      u32 el = ElementAddress(*c.tl, l.tbp, l.tbw, x, y);
      u32 byte = units == 2048 ? el * 4 : units == 4096 ? el * 2 : units == 8192 ? el : el >> 1;
      u32 page = (byte >> kPageShift) & (kPageCount - 1);
      t.pages[page >> 6] |= u64{1} << (page & 63);
      out[y * l.w + x] = Pack32(DecodeTexel(c, LoadElement(psm, el)));
    }
  e->used = true;
  e->memory_version = g_memory_version;
  e->clut_version = g_clut_version;
  e->page_sum = PageSum(t);
}

}  // namespace

const CachedTexture& CachedLevel0(const Ctx& c) {
  u64 tex0 = c.tex0.v & kTex0KeyMask, texa = g.regs[TEXA];
  for (Entry& e : g_entries)
    if (Valid(e, tex0, texa)) return e.tex;
  Entry& e = g_entries[g_next_entry];
  g_next_entry = (g_next_entry + 1) % kEntries;
  e.tex0 = tex0;
  e.texa = texa;
  Decode(c, &e);
  return e.tex;
}

}  // namespace gs::detail
