// The SE map: "semap.bin" loaded into the sound controller's three tables, and the look-ups that
// turn an SE number into bank id, program and note. Until a map is installed the built-in tables
// answer.
#include <cstring>

#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"

namespace {
// The request map and the status table built into the program; each ends with a negative row.
const SEREQMAP _RequestMap[] = {
    {"se_stat", 0, 0, 49, 0, 0},
    {"", -1, 0, 0, 0, 0},
};
// Each row gives an SE number, its common number and its status bits. SE 20 is played as 12; SE 6
// has no common number (-1) and carries the loop bit.
const SESTATEX _SeStat[] = {
    {20, 12, SE_STATUS_COMMON}, {21, 18, SE_STATUS_COMMON}, {22, 19, SE_STATUS_COMMON}, {23, 12, SE_STATUS_COMMON},
    {24, 0, SE_STATUS_COMMON},  {25, 2, SE_STATUS_COMMON},  {26, 5, SE_STATUS_COMMON},  {27, 0, SE_STATUS_COMMON},
    {28, 12, SE_STATUS_COMMON}, {29, 11, SE_STATUS_COMMON}, {30, 16, SE_STATUS_COMMON}, {31, 5, SE_STATUS_COMMON},
    {32, 12, SE_STATUS_COMMON}, {33, 0, SE_STATUS_COMMON},  {34, 2, SE_STATUS_COMMON},  {35, 4, SE_STATUS_COMMON},
    {36, 16, SE_STATUS_COMMON}, {37, 5, SE_STATUS_COMMON},  {38, 3, SE_STATUS_COMMON},  {39, 0, SE_STATUS_COMMON},
    {40, 4, SE_STATUS_COMMON},  {41, 16, SE_STATUS_COMMON}, {42, 0, SE_STATUS_COMMON},  {43, 2, SE_STATUS_COMMON},
    {44, 5, SE_STATUS_COMMON},  {45, 2, SE_STATUS_COMMON},  {46, 13, SE_STATUS_COMMON}, {47, 14, SE_STATUS_COMMON},
    {48, 16, SE_STATUS_COMMON}, {6, -1, SE_STATUS_LOOP},    {-1, 0, 0},
};

// Counts the rows before the end row. There is no other limit, so a table without an end row would
// be read past its end.
template <typename Row, typename End>
s16 CountRows(const Row* rows, End end) {
  s16 n = 0;
  while (!end(rows[n])) ++n;
  return n;
}
const s16 kBuiltInRequests = CountRows(_RequestMap, [](const SEREQMAP& r) { return r.program < 0; });
// 30 rows: SE 20 to 48, and SE 6.
const s16 kBuiltInStatus = CountRows(_SeStat, [](const SESTATEX& r) { return r.se < 0; });

// "semap.bin" layout.
constexpr char kMapTag[4] = {'S', 'E', 'M', 'P'};
constexpr char kFileListTag[4] = {'S', 'E', 'P', 'K'};
constexpr char kRequestTag[4] = {'S', 'E', 'B', 'D'};
constexpr char kStatusTag[4] = {'S', 'E', 'R', 'Q'};
// The tag, then three 32-bit offsets from the start of the map: file list at 4, request rows at 8,
// status rows at 12.
constexpr u32 kMapHeaderSize = 16;
// The tag is at 0 and the row count at 4; the rows start after these 16 bytes.
constexpr u32 kBlockHeaderSize = 16;
// The fixed part of a file row: the name, a 16-bit value at 32 and the id count at 34. The ids
// follow at 4 bytes each, so a row with 3 ids takes 36 + 12 = 48 bytes.
constexpr u32 kFileRowSize = 36;
// The name, then five 16-bit values from offset 32 on. As 42 is no multiple of 4, rows do not stay
// aligned.
constexpr u32 kRequestRowSize = 42;
// Two 16-bit values and the 32-bit status bits.
constexpr u32 kStatusRowSize = 8;
// Note of the first SE in a request row; the later ones count up from it.
constexpr s16 kNoteBase = 12;

// Reads and bounds of the map bytes: every read is checked against the map's size.
class MapReader {
 public:
  // Null data gets size 0, so the tag check fails and nothing is read.
  MapReader(const void* data, u32 size) : _p(static_cast<const u8*>(data)), _size(data ? size : 0) {}
  // Compares n with what is left rather than adding at + n, which could wrap. With 100 bytes, at
  // 90 leaves room for n = 10 but not for 11.
  bool Has(u64 at, u64 n) const { return at <= _size && n <= _size - at; }
  // Copies the bytes because the offset may be unaligned. U32, S16 and Name do no check of their
  // own: the caller must have passed the range through Has first.
  u32 U32(u64 at) const { u32 v; std::memcpy(&v, _p + at, 4); return v; }
  s16 S16(u64 at) const { s16 v; std::memcpy(&v, _p + at, 2); return v; }
  bool Tag(u64 at, const char (&tag)[4]) const { return Has(at, 4) && std::memcmp(_p + at, tag, 4) == 0; }
  void Name(u64 at, char (&out)[SEMAP_NAME_SIZE]) const {
    std::memcpy(out, _p + at, SEMAP_NAME_SIZE);
    // The terminator is forced before the extension is removed, since a name in the map may fill
    // its whole field.
    out[SEMAP_NAME_SIZE - 1] = '\0';
    EtcDelFileExt(out);
  }

 private:
  const u8* _p;
  u32 _size;
};

// The rows of one block: the offset of its first row and its row count, or false when the block
// lies outside the map, has another tag or more rows than a table can count.
bool BlockRows(const MapReader& m, u32 offset_at, const char (&tag)[4], u64* rows, s16* count) {
  // Reads the block's offset from the map header, so the caller must already have checked that the
  // header is there.
  const u32 block = m.U32(offset_at);
  if (!m.Tag(block, tag) || !m.Has(block, kBlockHeaderSize)) return false;
  // Widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap round to the
  // start of the map.
  const u32 n = m.U32(static_cast<u64>(block) + 4);
  // Row counts are kept as s16, so 32767 is the most a block may declare.
  if (n > 0x7FFF) return false;
  *rows = static_cast<u64>(block) + kBlockHeaderSize;
  *count = static_cast<s16>(n);
  return true;
}
}  // namespace

// Frees each row's ids before the list that holds their pointers. FreeHeap takes the address of a
// void pointer, hence the local copies. Pointers and counts are cleared at the end, so a second
// call frees nothing.
void SoundCont::_ReleaseSEMapData() {
  for (s16 i = 0; _file_list && i < _n_file; ++i) {
    void* ids = _file_list[i].ids;
    if (ids) FreeHeap(&ids);
  }
  void* p = _file_list;
  if (p) FreeHeap(&p);
  p = _request_map;
  if (p) FreeHeap(&p);
  p = _status;
  if (p) FreeHeap(&p);
  _file_list = nullptr;
  _request_map = nullptr;
  _status = nullptr;
  _n_file = _n_request = _n_status = 0;
}

// The old map is released first, whatever the new one is like. The new one is then checked in full
// and its three tables allocated before any row is copied; if that fails, no table is installed
// and the look-ups use the built-in ones.
void SoundCont::InstallSEMapData(const void* data, u32 size, s16* n_file, s16* n_status, s16* n_request) {
  _ReleaseSEMapData();
  const MapReader m(data, size);
  u64 file_rows = 0, request_rows = 0, status_rows = 0;
  s16 nf = 0, nr = 0, ns = 0;
  // The order matters: the header must be known to be present before BlockRows reads offsets from
  // it. Request and status rows have fixed sizes, so one range check covers each block.
  bool ok = m.Tag(0, kMapTag) && m.Has(0, kMapHeaderSize) && BlockRows(m, 4, kFileListTag, &file_rows, &nf) &&
            BlockRows(m, 8, kRequestTag, &request_rows, &nr) && BlockRows(m, 12, kStatusTag, &status_rows, &ns) &&
            m.Has(request_rows, static_cast<u64>(nr) * kRequestRowSize) &&
            m.Has(status_rows, static_cast<u64>(ns) * kStatusRowSize);
  // The file list rows have their own lengths: walk them once to check each.
  for (u64 at = file_rows, i = 0; ok && i < static_cast<u64>(nf); ++i) {
    if (!m.Has(at, kFileRowSize)) { ok = false; break; }
    const s16 ids = m.S16(at + 34);
    // A negative count is refused before the cast, which would turn it into a huge size.
    if (ids < 0 || !m.Has(at + kFileRowSize, static_cast<u64>(ids) * 4)) { ok = false; break; }
    at += kFileRowSize + static_cast<u64>(ids) * 4;
  }
  void* file_list = nullptr;
  void* request_map = nullptr;
  void* status = nullptr;
  // An empty block gets no allocation and its pointer stays null. The sizes are those of the
  // structs in memory, not of the rows in the file.
  if (ok && nf > 0) ok = GetHeap(&file_list, static_cast<u32>(nf) * sizeof(SEFILELIST), 0) == 1;
  if (ok && nr > 0) ok = GetHeap(&request_map, static_cast<u32>(nr) * sizeof(SEREQMAP), 0) == 1;
  if (ok && ns > 0) ok = GetHeap(&status, static_cast<u32>(ns) * sizeof(SESTATEX), 0) == 1;
  if (!ok) {
    // Some tables may have been allocated before a later one failed; those are given back here.
    if (file_list) FreeHeap(&file_list);
    if (request_map) FreeHeap(&request_map);
    if (status) FreeHeap(&status);
    nf = nr = ns = 0;
  } else {
    _file_list = static_cast<SEFILELIST*>(file_list);
    _request_map = static_cast<SEREQMAP*>(request_map);
    _status = static_cast<SESTATEX*>(status);
    // _n_file is the loop counter and starts from the 0 that _ReleaseSEMapData left.
    for (u64 at = file_rows; _n_file < nf; ++_n_file) {
      SEFILELIST& row = _file_list[_n_file];
      row = SEFILELIST{};
      m.Name(at, row.name);
      row.kept = m.S16(at + 32);
      row.id_count = m.S16(at + 34);
      void* ids = nullptr;
      // If the heap cannot give the ids, the row stays with a count of 0 and a null pointer, and
      // the installation goes on.
      if (row.id_count > 0 && GetHeap(&ids, static_cast<u32>(row.id_count) * 4, 0) == 1) {
        for (s16 k = 0; k < row.id_count; ++k) static_cast<u32*>(ids)[k] = m.U32(at + kFileRowSize + 4u * k);
      } else {
        row.id_count = 0;
      }
      row.ids = static_cast<u32*>(ids);
      // The count is read from the map again because row.id_count may just have been set to 0.
      // Using that would put the next row in the middle of this row's ids.
      at += kFileRowSize + static_cast<u64>(m.S16(at + 34)) * 4;
    }
    for (s16 i = 0; i < nr; ++i) {
      const u64 at = request_rows + static_cast<u64>(i) * kRequestRowSize;
      SEREQMAP& row = _request_map[i];
      m.Name(at, row.name);
      row.program = m.S16(at + 32);
      row.first = m.S16(at + 34);
      row.last = m.S16(at + 36);
      row.bank_id = m.S16(at + 38);
      row.unused = m.S16(at + 40);
    }
    for (s16 i = 0; i < ns; ++i) {
      const u64 at = status_rows + static_cast<u64>(i) * kStatusRowSize;
      _status[i] = SESTATEX{m.S16(at), m.S16(at + 2), m.U32(at + 4)};
    }
    _n_request = nr;
    _n_status = ns;
  }
  // After a failure these are all 0. Each pointer may be null when the caller does not want the
  // count.
  if (n_file) *n_file = nf;
  if (n_status) *n_status = ns;
  if (n_request) *n_request = nr;
}

// All three tables must have rows. A map with one empty block is kept in memory but does not count
// as installed, so the look-ups stay with the built-in tables.
int SoundCont::IsInstalledSEMapData() const { return _n_file > 0 && _n_request > 0 && _n_status > 0 ? 1 : 0; }

// Replaces an SE by its common number when its row has the COMMON bit and the number is not
// negative; otherwise the SE stands. With the built-in table 20 gives 12, and 6 stays 6. It is a
// single step: the result is not looked up again.
s16 SoundCont::EffectiveNo(const SESTATEX* table, s16 count, s16 se) {
  for (s16 i = 0; i < count; ++i) {
    if (table[i].se == se && (table[i].status & SE_STATUS_COMMON)) return table[i].common >= 0 ? table[i].common : se;
  }
  return se;
}

// Asks only an installed map, not the built-in table; -1 means no map or no COMMON row.
s16 SoundCont::SEGetCommonNo(s16 se) const {
  if (!IsInstalledSEMapData()) return -1;
  for (s16 i = 0; i < _n_status; ++i) {
    if (_status[i].se == se && (_status[i].status & SE_STATUS_COMMON)) return _status[i].common;
  }
  return -1;
}

// The status comes from the row of the effective number, not of the one asked for. In the built-in
// table 20 leads to 12, which has no row, so the answer is 0; 6 leads to itself and answers with
// its loop bit.
u32 SoundCont::SECheckSEStatus(s16 se, u32 mask) const {
  const bool map = IsInstalledSEMapData();
  const SESTATEX* table = map ? _status : _SeStat;
  const s16 count = map ? _n_status : kBuiltInStatus;
  const s16 eff = EffectiveNo(table, count, se);
  for (s16 i = 0; i < count; ++i) {
    if (table[i].se == eff) return table[i].status & mask;
  }
  return 0;
}

// Finds the row whose first to last range holds the effective number. Built in, SE 20 becomes 12
// and falls in row 0 (0 to 49). A number outside every range also gives 0, so callers cannot tell
// that from a match in the first row.
s16 SoundCont::SESearchSEMap(s16 se) const {
  const bool map = IsInstalledSEMapData();
  const SEREQMAP* rows = map ? _request_map : _RequestMap;
  const s16 count = map ? _n_request : kBuiltInRequests;
  const s16 eff = map ? EffectiveNo(_status, _n_status, se) : EffectiveNo(_SeStat, kBuiltInStatus, se);
  for (s16 i = 0; i < count; ++i) {
    if (rows[i].first <= eff && eff <= rows[i].last) return i;
  }
  return 0;
}

// Index 0 is valid in both tables, as an installed map has at least one request row, so the result
// is never null.
const SEREQMAP* SoundCont::_SearchRow(s16 se) const {
  const s16 i = SESearchSEMap(se);
  return IsInstalledSEMapData() ? &_request_map[i] : &_RequestMap[i];
}

s16 SoundCont::SEGetMltID(s16 se) const { return _SearchRow(se)->bank_id; }
s16 SoundCont::SEGetProgramNo(s16 se) const { return _SearchRow(se)->program; }

u16 SoundCont::SEGetNoteNo(s16 se) const {
  const bool map = IsInstalledSEMapData();
  const s16 eff = map ? EffectiveNo(_status, _n_status, se) : EffectiveNo(_SeStat, kBuiltInStatus, se);
  // Place of the SE within its row plus the base note: built-in SE 20 becomes 12, and 12 - 0 + 12
  // gives note 24.
  return static_cast<u16>(eff - _SearchRow(se)->first + kNoteBase);
}

// --- enemy SE packs ---

namespace {
// A pack must be at least this long before its bank_count is read.
constexpr u32 kPackTableAt = offsetof(ECSEPACKINFO, offset);
constexpr int kPackErrorColumn = 3, kPackErrorRow = 3;

// The bank chunk at `offset` when it lies whole inside the pack's `size` bytes and its chunk
// container checks out (resolved in place, as the sound client would).
KdChunk* PackBank(ECSEPACKINFO* pack, u32 size, u32 offset) {
  // The offset is compared with the size before subtracting, so the difference cannot wrap. There
  // must be room for a chunk header before Extent is asked.
  if (offset % alignof(KdChunk) != 0 || offset > size || size - offset < sizeof(KdChunk)) return nullptr;
  KdChunk* chunk = reinterpret_cast<KdChunk*>(reinterpret_cast<u8*>(pack) + offset);
  // The extent is checked first, so the container is resolved only when it lies whole inside the
  // pack.
  return chunk->Extent() <= size - offset && KdKDCA_Initialize(chunk) ? chunk : nullptr;
}
}  // namespace

KdChunk* StagePackedBank(ECSEPACKINFO* pack, s16 i) {
  const u32 size = pack ? GetHeapImageSize(pack) : 0;
  if (size < kPackTableAt || i < 0 || i >= pack->bank_count) return nullptr;
  // The pack's own bank_count is not enough: the offset table must really reach entry i. For i = 2
  // that takes 12 bytes after the table's start.
  if (static_cast<u64>(kPackTableAt) + 4ull * (static_cast<u32>(i) + 1) > size) return nullptr;
  return PackBank(pack, size, pack->offset[i]);
}

int EntryStagePackedTlt(ECSEPACKINFO* pack, s16 i) {
  const u32 size = pack ? GetHeapImageSize(pack) : 0;
  // The same test as in StagePackedBank, made here so that an index without a bank returns
  // quietly, while a damaged or refused bank prints the error.
  if (size < kPackTableAt || i < 0 || i >= pack->bank_count) return 0;
  KdChunk* chunk = StagePackedBank(pack, i);
  // With no TltInfo given, the controller takes the description from the chunk's own header.
  if (!chunk || !EntrySoundTlt(chunk, nullptr, 1)) {
    DebugPrintColumnEx(DEBUG_COLUMN_SCREEN_SERVER, kPackErrorColumn, kPackErrorRow, "Entry Packed Tlt Error[%d]", i);
    return 0;
  }
  return 1;
}

// --- automatic stage music ---

namespace {
constexpr AutoSoundRow Music(s16 stage, s16 area, const char* file) {
  return {stage, area, 0, file, AUTO_SOUND_MUSIC, 0, 0, 0, 0, 0};
}
constexpr AutoSoundRow Ambience(s16 stage, s16 area, const char* file) {
  return {stage, area, 0, file, AUTO_SOUND_AMBIENCE, 1, 0, 0, 0, 0};
}
}  // namespace

// Rows are matched by stage and area, and a stage of -1 ends the table. Some areas have ambience
// but no music: 5-2, 6-2, 7-2 and 8-1.
const AutoSoundRow _AutoSoundMap[] = {
    Music(1, 0, "bgm01_00_00t.adx"), Ambience(1, 0, "bgm01_00_00e.adx"),
    Music(1, 1, "bgm00_00_03t.adx"), Ambience(1, 1, "bgm01_00_00e.adx"),
    Music(1, 2, "bgm01_00_00t.adx"), Ambience(1, 2, "bgm01_00_00e.adx"),
    Music(1, 3, "bgm01_03_00t.adx"), Ambience(1, 3, "bgm01_00_00e.adx"),
    Music(2, 0, "bgm02_00_00t.adx"), Ambience(2, 0, "bgm02_00_01e.adx"),
    Music(2, 1, "bgm00_00_01t.adx"), Ambience(2, 1, "bgm02_00_01e.adx"),
    Music(2, 2, "bgm02_00_00t.adx"), Ambience(2, 2, "bgm02_00_01e.adx"),
    Music(2, 3, "bgm00_00_03t.adx"), Ambience(2, 3, "bgm02_00_01e.adx"),
    Music(3, 0, "bgm03_00_00t.adx"), Ambience(3, 0, "bgm03_00_00e.adx"),
    Music(3, 1, "bgm00_00_01t.adx"), Ambience(3, 1, "bgm03_00_00e.adx"),
    Music(3, 2, "bgm03_00_00t.adx"), Ambience(3, 2, "bgm03_00_00e.adx"),
    Music(3, 3, "bgm00_00_03t.adx"), Ambience(3, 3, "bgm03_00_00e.adx"),
    Music(4, 0, "bgm04_00_00t.adx"), Ambience(4, 0, "bgm04_00_00e.adx"),
    Music(4, 1, "bgm00_00_01t.adx"), Ambience(4, 1, "bgm04_00_00e.adx"),
    Music(4, 2, "bgm04_00_00t.adx"), Ambience(4, 2, "bgm04_00_00e.adx"),
    Music(4, 3, "bgm00_00_03t.adx"), Ambience(4, 3, "bgm04_00_00e.adx"),
    Music(5, 0, "bgm05_00_00t.adx"), Ambience(5, 0, "bgm05_00_00e.adx"),
    Music(5, 1, "bgm00_00_01t.adx"), Ambience(5, 1, "bgm05_00_00e.adx"),
                                     Ambience(5, 2, "bgm05_00_00e.adx"),
    Music(5, 3, "bgm00_00_03t.adx"), Ambience(5, 3, "bgm05_00_00e.adx"),
    Music(6, 0, "bgm06_00_00t.adx"), Ambience(6, 0, "bgm06_00_00e.adx"),
    Music(6, 1, "bgm00_00_01t.adx"), Ambience(6, 1, "bgm06_00_00e.adx"),
                                     Ambience(6, 2, "bgm06_00_00e.adx"),
    Music(6, 3, "bgm06_03_00t.adx"), Ambience(6, 3, "bgm06_00_00e.adx"),
    Music(7, 0, "bgm07_00_00t.adx"), Ambience(7, 0, "bgm07_00_00e.adx"),
    Music(7, 1, "bgm07_01_00t.adx"), Ambience(7, 1, "bgm07_00_00e.adx"),
                                     Ambience(7, 2, "bgm07_00_00e.adx"),
    Music(7, 3, "bgm07_03_00t.adx"), Ambience(7, 3, "bgm07_00_00e.adx"),
    Music(8, 0, "bgm08_00_00t.adx"), Ambience(8, 0, "bgm08_00_00e.adx"),
                                     Ambience(8, 1, "bgm08_00_00e.adx"),
    Music(8, 2, "bgm08_00_00t.adx"), Ambience(8, 2, "bgm08_00_00e.adx"),
    Music(8, 3, "bgm08_03_00t.adx"), Ambience(8, 3, "bgm08_00_00e.adx"),
    Music(99, 0, "bgm01_00_00t.adx"), Ambience(99, 0, "bgm01_00_00e.adx"),
    {-1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0},
};

namespace {
// Starts every row of the stage area of the kind; the number found.
int StartAutoRows(s16 stage, s16 area, s16 kind) {
  int found = 0;
  for (const AutoSoundRow* r = _AutoSoundMap; r->stage != -1; ++r) {
    if (r->stage != stage || r->area != area) continue;
    // ANY takes both music and ambience rows; another kind must match exactly.
    const bool wanted = kind == AUTO_SOUND_ANY ? (r->kind == AUTO_SOUND_MUSIC || r->kind == AUTO_SOUND_AMBIENCE)
                                               : r->kind == kind;
    if (!wanted) continue;
    AdxRequest(r->file, 1, 1, r->track);
    AdxSetVolume(r->track, r->volume);
    ++found;
  }
  return found;
}
}  // namespace

// Returns 1 only when the area has rows of its own for the kind. Otherwise the fallback stage's
// area 0 is started and the answer is 0, although sound may be playing. Asking for music alone in
// 5-2 ends there; asking for ANY finds the ambience and returns 1. The third argument is not used.
int RequestAutoMapADX(s16 stage, s16 area, s16, s16 kind) {
  if (StartAutoRows(stage, area, kind) > 0) return 1;
  StartAutoRows(AUTO_SOUND_FALLBACK_STAGE, 0, kind);
  return 0;
}
