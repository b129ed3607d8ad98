// The game system's files, archives, string tables and simple font: creation and deletion of
// the file service, background decoder and string tables, the font archive into the font
// service, the per-frame file and decode services, the stationed archive "system.bda" (its SE
// map and HP-info chunk), and their accessor functions.
#include <cstdio>
#include <cstring>

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/file_failures.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "game/strings_dat.h"
#include "game/zdfs_service.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_simple_font.h"

namespace {

// Connects the rest of the game to the loading services that the global GameSystem owns. Loads go
// to the file service as queued requests or direct reads, and FileService and DecodeServer push
// queued work forward when called once per frame. Loaded archives are opened with CompFile, and
// their entries are unpacked into separate heap blocks. The file service must exist before the
// font and string tables load, and the string table object before a table is entered. The free
// functions at the end check for a game system or service first and otherwise give a fixed
// fallback result.
constexpr const char* kRootDir = "\\";
constexpr const char* kDataDir = "/data";
constexpr const char* kFontArchive = "font.bda";
constexpr const char* kSotEnglish = "sysmes_e.sot";
constexpr const char* kSotJapanese = "sysmes_j.sot";
constexpr const char* kStationedArchive = "system.bda";
constexpr const char* kStationedSeMap = "semap.bin";
constexpr const char* kStationedHPInfo = "cell0.cnk";
// Equal to -1 cast to u32, which is what FileLoadRequestKeepInfo yields without a file service, so
// both cases give the caller the same id.
constexpr u32 kNoRequest = 0xFFFFFFFFu;
// Text language of the system data to the letter of the string tables ('E' for any other).
constexpr u8 kLanguageLetter[] = {'J', 'E', 'F', 'I', 'G', 'S'};
// Makes GetString choose the letter from the system language; other letters are passed on
// unchanged.
constexpr u8 kAnyLanguage = 'X';
// The text line of SetTextLine.
constexpr int kTextColor = 7;
constexpr f32 kTextZ = -0.5f;
constexpr u8 kTextAsciiX = 12, kTextSjisX = 24, kTextLineY = 22;

// Clears the pointer itself because FreeHeap leaves it unchanged when there is no game system.
void Release(void** p) {
  if (*p) FreeHeap(p);
  *p = nullptr;
}

GameSystem* Gs() { return gameSystem; }
ZdfsFileServiceCntl* Files() { return Gs() ? Gs()->GetFileService() : nullptr; }

}  // namespace

// _InitFontSys and _InitMultiStrings read through this service, so it has to be created before
// they run.
void GameSystem::_InitFileService() { _file_service = new ZdfsFileServiceCntl; }

// The font blocks are returned through FreeHeap, so this must run while the heaps still exist. The
// pointers are nulled because the per-frame services and GetString test them, which also makes a
// second call do nothing.
void GameSystem::_ExitFileService() {
  delete _decode_server;
  _decode_server = nullptr;
  delete _strings;
  _strings = nullptr;
  _ExitFontSys();
  delete _file_service;
  _file_service = nullptr;
}

// Returns 1 only when the font service is running; the four unpacked parts then stay in the
// members until _ExitFontSys. On failure the parts are released here and the members end up null.
int GameSystem::_InitFontSys() {
  void* image = nullptr;
  if (!ZdfsFileLoad(kDataDir, kFontArchive, &image)) {
    KdErrorPrint("%s could not be loaded.", kFontArchive);
    return 0;
  }
  struct Part {
    const char* name;
    void** block;
    u32 size;
  } parts[] = {{"sjis.fon", &_font_sjis, 0}, {"ansi.fon", &_font_ansi, 0}, {"gaiji.fon", &_font_gaiji, 0},
               {"gaiji_t.tbl", &_font_gaiji_table, 0}};
  CompFile archive(image);
  const char* missing = nullptr;
  for (Part& part : parts) {
    part.size = archive.GetFile(part.block, part.name, 1);
    // Only the first empty part is named in the error, but the loop goes on, so the clean-up below
    // can tell by size which parts were filled.
    if (part.size == 0 && !missing) missing = part.name;
  }
  // Each part now has a block of its own, so the archive image is not needed any longer on either
  // path.
  FreeHeap(&image);
  if (!missing) {
    // The service takes the ANSI font first while the table above starts with SJIS, hence the size
    // order 1, 0, 2, 3. Reordering the table means changing these indexes too.
    VdStartSimpleFontService(_font_ansi, _font_sjis, _font_gaiji, _font_gaiji_table,
                             {parts[1].size, parts[0].size, parts[2].size, parts[3].size});
    // The start is judged by whether a service can be fetched afterwards. If not, it is stopped
    // before the blocks it was given are released.
    if (VdGetSimpleFontService()) {
      _font_service = 1;
      return 1;
    }
    VdStopSimpleFontService();
    KdErrorPrint("the font service did not start on %s.", kFontArchive);
  } else {
    KdErrorPrint("%s lacks %s.", kFontArchive, missing);
  }
  for (Part& part : parts) {
    // A part of size 0 is treated as having no block, so its pointer is cleared and Release skips
    // it. With only gaiji_t.tbl missing, the other three blocks are freed.
    if (part.size == 0) *part.block = nullptr;
    Release(part.block);
  }
  return 0;
}

// The service was started on these blocks, so it stops before they are freed. Clearing the flag
// turns RefreshGameFont and SetTextLine into no-ops.
void GameSystem::_ExitFontSys() {
  if (_font_service) VdStopSimpleFontService();
  _font_service = 0;
  Release(&_font_ansi);
  Release(&_font_sjis);
  Release(&_font_gaiji);
  Release(&_font_gaiji_table);
}

// The string object is made first because EntrySot returns 0 without it. The two tables load
// independently: if one file fails, its handle is left as it was and the other is still tried.
void GameSystem::_InitMultiStrings() {
  _strings = new StringsDat;
  for (auto [name, handle] : {std::pair{kSotEnglish, &_sot_english}, std::pair{kSotJapanese, &_sot_japanese}}) {
    void* image = nullptr;
    if (ZdfsFileLoad(kDataDir, name, &image)) {
      const KdRefusalFile file(name);
      *handle = EntrySot(image);
    } else {
      KdErrorPrint("%s could not be loaded.", name);
    }
  }
}

void GameSystem::FileService() {
  if (_file_service) _file_service->CheckRequestBuff();
}

// GameRunFrame calls this after FileService, so decoding advances once per frame.
void GameSystem::DecodeServer() {
  if (_decode_server) _decode_server->ExecDecodeServer();
}

void GameSystem::RefreshGameFont() {
  if (!_font_service) return;
  if (Vd_SimpleFont* font = VdGetSimpleFontService()) font->RefreshFontHash();
}

// Without a decoder the result is 0xFFFFFFFF, the same value EntryBGDecode gives without a game
// system.
u32 GameSystem::EntryDecodeCompFileTS(CompFile* f, u32 index, char** dest, int keep) {
  return _decode_server ? _decode_server->AddDecodeEntry(f, index, dest, keep) : 0xFFFFFFFFu;
}

const char* GameSystem::GetString(u32 id, u8 letter) const {
  if (!_strings) return nullptr;
  // The bound check keeps the index inside the six letters: language 2 gives 'F', while 6 or more
  // gives 'E'.
  if (letter == kAnyLanguage) letter = _sys.language < sizeof kLanguageLetter ? kLanguageLetter[_sys.language] : 'E';
  return _strings->GetString(letter, id);
}

u32 GameSystem::EntrySot(void* image) { return _strings && image ? _strings->AddSotEntry(image) : 0; }

void GameSystem::DeleteSot(u32 handle) {
  if (_strings) _strings->DeleteSotEntry(handle);
}

int GameSystem::SetTextLine(const char* text, f32 x, f32 y, u32 attr) {
  Vd_SimpleFont* font = _font_service ? VdGetSimpleFontService() : nullptr;
  if (!font || !text) return 0;
  font->Color(kTextColor);
  // Value-initialised so that fields not set below do not hold stray stack data.
  Font_Info info{};
  info.x = x;
  info.y = y;
  info.z = kTextZ;
  info.col = attr;
  info.size_x = 1.0f;
  info.size_y = 1.0f;
  info.ascii_x = kTextAsciiX;
  info.sjis_x = kTextSjisX;
  info.line_y = kTextLineY;
  font->FontDraw(text, info, 1);
  return 0;
}

// The chunk is unpacked from the stationed archive on the first call and the same block is
// returned afterwards. A failed unpack is not remembered, so the next call tries again.
void* GameSystem::GetStationedData_HPInfo() {
  if (_hp_info || !_stationed_data) return _hp_info;
  CompFile archive(_stationed_data);
  void* copy = nullptr;
  if (archive.GetFile(&copy, kStationedHPInfo, 1) == 0) return nullptr;
  _hp_info = copy;
  return _hp_info;
}

void GameSystem::DeleteStationedData_HPInfo() { Release(&_hp_info); }

// Takes over the chunk, which a later set or delete will free. Setting the block already held must
// not free it, hence the comparison. Passing null drops the current block, and the getter then
// unpacks a new one if the archive is held.
void GameSystem::SetStationedData_HPInfo(void* chunk) {
  if (chunk != _hp_info) Release(&_hp_info);
  _hp_info = chunk;
}

// --- accessors ---

s32 FileLoadRequest(const char*, const char* name, void** out) {
  // The directory argument is ignored and the root directory is used instead. The result is -1
  // without a file service.
  return Files() ? Files()->Request(kRootDir, name, out, 0) : -1;
}

s32 FileLoadRequestKeepInfo(const char*, const char* name, void** out) {
  return Files() ? Files()->Request(kRootDir, name, out, 1) : -1;
}

int CheckContainerImage(const void* image, u32 size) {
  // The size is tested before the header is read, so a block shorter than a KdChunk is refused
  // without touching its fields. The address must also be a multiple of 16.
  if (!image || (ee::Addr(image) & 15) != 0 || size < sizeof(KdChunk)) return 0;
  const auto* c = static_cast<const KdChunk*>(image);
  // The header must cover at least the KdChunk structure, and the extent it states must fit within
  // the given size.
  return c->headsize >= sizeof(KdChunk) && c->Extent() <= size ? 1 : 0;
}

void FileRefusedPrint(const char* name) { KdErrorPrint("%s was refused (damaged data).", name ? name : "?"); }

// Returns null when the package can be used as a picture. Models or motions are checked first, so
// a package with both a model and a texture is still turned down.
const char* PicturePackageFault(const TlMultiModelData& package) {
  if (package.GetModelNum() > 0 || package.GetMotionNum() > 0) return "holds models or motions, not a picture";
  if (!package.GetTexture(0)) return "holds no picture (no texture 0)";
  return nullptr;
}

// The size comes from the heap's own record. An address that no heap knows has size 0 and so fails
// the check.
int CheckContainerHeapImage(const void* image) { return image ? CheckContainerImage(image, GetHeapImageSize(image)) : 0; }

int RemainFileLoadCheck() { return Files() ? Files()->CheckAllFinish() : 0; }

namespace {
u32 g_file_failures = 0;
}  // namespace

// Nothing here resets the count, so failures during a stretch of work show as the difference
// between two readings of FileFailureCount.
void NoteFileFailure() { ++g_file_failures; }

u32 FileFailureCount() { return g_file_failures; }

int CheckFileLoadEnd(u32 id) {
  if (!Gs()) return 0;
  // With no file service the load counts as ended, so a caller polling for the end does not wait
  // forever.
  return Files() ? Files()->CheckLoadFinish(id) : 1;
}

int ZdfsFileLoad(const char*, const char* name, void** out) {
  if (!Files() || !name || !out) return 0;
  char path[256];
  // snprintf returns the length it needed, so a cut path is refused rather than opened under a
  // wrong name. A 254-character name just fits with its backslash and terminator; 255 is too long.
  if (std::snprintf(path, sizeof path, "\\%s", name) >= static_cast<int>(sizeof path)) return 0;
  // The service reports success as 0, which is turned into 1 here.
  return Files()->ZdfsReadFromFile(path, out) == 0 ? 1 : 0;
}

int AddFileInfo(const char*, const char* name, void** out, u32 size) {
  return Files() ? Files()->AddFileInfo(kRootDir, name, out, size) : 0;
}

int DeleteCasheFile(const char*, const char* name) { return Files() ? Files()->DeleteKeepFile(kRootDir, name) : 0; }

int AbortCasheFile(const char*, const char* name) { return Files() ? Files()->AbortFileRequest(kRootDir, name) : 0; }

int AbortFileLoadRequest(void** out) { return Files() ? Files()->AbortRequestTo(out) : 0; }

void CleanCasheFileInfo() {
  if (Files()) Files()->CleanInfo();
}

u32 EntryBGDecode(CompFile* f, u32 entry, void** out) {
  return Gs() ? Gs()->EntryDecodeCompFileTS(f, entry, reinterpret_cast<char**>(out), 0) : 0xFFFFFFFFu;
}

int CheckBackGroundDecodeComplete(u32 id) {
  if (!Gs()) return 0;
  CompDecodeServer* server = Gs()->GetDecodeServer();
  // A decode is complete once the server no longer reports its entry. Having no server also counts
  // as complete, but having no game system does not.
  return server ? !server->CheckDecodeEntry(id) : 1;
}

u32 AddSot(void* table) { return Gs() && table ? Gs()->EntrySot(table) : 0; }

void DeleteSot(u32 handle) {
  if (Gs()) Gs()->DeleteSot(handle);
}

const char* GetSotString(u32 id, u8 letter) { return Gs() ? Gs()->GetString(id, letter) : nullptr; }

int PrintSimpleTextLine(const char* text, f32 x, f32 y, int attr) {
  return Gs() && text ? Gs()->SetTextLine(text, x, y, static_cast<u32>(attr)) : 0;
}

// Returns 0 when the archive is already held: out gets it at once and the id is kNoRequest.
// Otherwise it returns 1 and the caller has to wait for the load, then pass the image to
// SetStationedData, since nothing is stored here.
int LoadStationedData(u32* id, void** out) {
  u32 request = kNoRequest;
  int requested = 1;
  if (Gs()) {
    if (void* held = Gs()->GetStationedData()) {
      if (out) *out = held;
      requested = 0;
    } else {
      request = static_cast<u32>(FileLoadRequestKeepInfo(kDataDir, kStationedArchive, out));
    }
  }
  if (id) *id = request;
  return requested;
}

int SetStationedData(void* image) {
  if (!Gs() || !image) return 0;
  Gs()->SetStationedData(image);
  // The map is read from a copy of the entry, installed at its exact size and then freed.
  CompFile archive(image, COMP_STATIONED_ARCHIVE);
  void* map = nullptr;
  const u32 size = archive.GetFile(&map, kStationedSeMap, 1);
  // The archive is already stored by now, so one without an SE map still counts as set.
  if (size == 0) return 1;
  if (SoundCont* sc = Gs()->GetSoundCont()) sc->InstallSEMapData(map, size, nullptr, nullptr, nullptr);
  FreeHeap(&map);
  return 1;
}

void* GetStationedData() { return Gs() ? Gs()->GetStationedData() : nullptr; }

void* GetStationedData_HPInfo() { return Gs() ? Gs()->GetStationedData_HPInfo() : nullptr; }

int DeleteStationedData_HPInfo() {
  if (!Gs()) return 0;
  Gs()->DeleteStationedData_HPInfo();
  return 1;
}

// The chunk changes hands only when this returns 1; on 0 the caller still owns it.
int SetStationedData_HPInfo(void* chunk) {
  if (!Gs()) return 0;
  Gs()->SetStationedData_HPInfo(chunk);
  return 1;
}
