// String tables: the list of loaded tables and the lookup by letter and id. The row count and
// every text are bounded by the image (the loaded file's own size, GetHeapImageSize).
#include "game/strings_dat.h"

#include <cstring>

#include "ee/memory.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"

StringsLink::StringsLink(void* image, u32 handle) : _image(image), _handle(handle) {
  if (!image) return;
  _header = static_cast<const u8*>(image);
  _rows = reinterpret_cast<const SotRow*>(_header + SOT_ROWS_OFFSET);
  _image_size = GetHeapImageSize(image);
  if (_image_size == 0) {
    KdErrorPrint("string table outside the heaps: %08x.", ee::Addr(image));
    return;
  }
  constexpr const char* kCut = "string table cut short: rows or texts lie past the end of the file.";
  if (_image_size < SOT_ROWS_OFFSET) {
    KdRefusalPrint("%s", kCut);
    return;
  }
  u16 count;
  std::memcpy(&count, _header + SOT_COUNT_OFFSET, sizeof count);
  const u32 fit = (_image_size - SOT_ROWS_OFFSET) / SOT_ROW_SIZE;
  _rows_in_image = count < fit ? count : fit;
  // A file of another kind in a table's place: no rows, or a first row that names no language
  // letter or whose text lies inside the header or the row table. Nothing of it is read.
  if (count == 0 || (fit > 0 && !_LooksLikeRow(_rows[0], count > fit ? 1u : count))) {
    _rows_in_image = 0;
    KdRefusalPrint("not a string table: it holds no rows of texts.");
    return;
  }
  // A table cut short (or damaged) keeps what lies whole in the file, and says so once, named by
  // the file being loaded.
  bool cut = count > fit;
  for (u32 i = 0; i < _rows_in_image && !cut; ++i) {
    const u32 at = _rows[i].offset;
    cut = at >= _image_size || !std::memchr(_header + at, 0, _image_size - at);
  }
  if (cut) KdRefusalPrint("%s", kCut);
}

bool StringsLink::_LooksLikeRow(const SotRow& row, u32 rows) const {
  const u8 letter = static_cast<u8>(row.key >> 24);
  return letter >= 'A' && letter <= 'Z' && row.offset >= SOT_ROWS_OFFSET + rows * SOT_ROW_SIZE &&
         row.offset < _image_size;
}

StringsLink::~StringsLink() {
  if (_image) FreeHeap(&_image);
}

const char* StringsLink::GetItem(u8 letter, u32 id) const {
  if (!_image || id > SOT_ID_MASK) return nullptr;
  const u32 key = static_cast<u32>(letter) << 24 | id;
  for (u32 i = 0; i < _rows_in_image; ++i) {
    if (_rows[i].key != key) continue;
    const u32 at = _rows[i].offset;
    if (at >= _image_size) continue;
    if (!std::memchr(_header + at, 0, _image_size - at)) continue;
    return reinterpret_cast<const char*>(_header + at);
  }
  return nullptr;
}

u32 StringsDat::AddSotEntry(void* image) {
  auto* link = new StringsLink(image, ++_last_handle);
  if (!_first) {
    _first = link;
  } else {
    StringsLink* last = _first;
    while (last->GetNext()) last = last->GetNext();
    last->SetNext(link);
    link->SetPre(last);
  }
  return link->GetHandle();
}

void StringsDat::DeleteSotEntry(u32 handle) {
  StringsLink* link = _first;
  while (link && link->GetHandle() != handle) link = link->GetNext();
  if (!link) return;
  StringsLink* pre = link->GetPre();
  StringsLink* next = link->GetNext();
  if (pre) pre->SetNext(next);
  if (next) next->SetPre(pre);
  if (link == _first) _first = next;
  delete link;
}

const char* StringsDat::GetString(u8 letter, u32 id) const {
  for (StringsLink* link = _first; link; link = link->GetNext()) {
    if (const char* text = link->GetItem(letter, id)) return text;
  }
  return nullptr;
}

void StringsDat::ReleaseAllList() {
  while (_first) {
    StringsLink* next = _first->GetNext();
    delete _first;
    _first = next;
  }
}
