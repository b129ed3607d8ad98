// String tables (".sot"): texts found by a one-letter language code and a 24-bit id. StringsDat
// is the list of loaded tables, searched in the order they were added; StringsLink is one table,
// which owns its image.
#pragma once
#include "ee/types.h"

// Table image layout: the row count at 12, rows of (letter << 24 | id, text offset) from 32.
inline constexpr u32 SOT_COUNT_OFFSET = 12;
inline constexpr u32 SOT_ROWS_OFFSET = 32;
inline constexpr u32 SOT_ROW_SIZE = 8;
inline constexpr u32 SOT_ID_MASK = 0x00FFFFFF;

struct SotRow {
  u32 key;
  u32 offset;
};
static_assert(sizeof(SotRow) == SOT_ROW_SIZE);

class StringsLink {
 public:
  // Takes the image; its size is its heap block's image size (GetHeapImageSize). Rows beyond it
  // are not read, and a text must end inside the image.
  StringsLink(void* image, u32 handle);
  // Frees the image.
  ~StringsLink();
  StringsLink(const StringsLink&) = delete;
  StringsLink& operator=(const StringsLink&) = delete;

  // The text of the first row with the letter and id, or null.
  const char* GetItem(u8 letter, u32 id) const;
  StringsLink* GetNext() const { return _next; }
  StringsLink* GetPre() const { return _pre; }
  u32 GetHandle() const { return _handle; }
  void SetPre(StringsLink* link) { _pre = link; }
  void SetNext(StringsLink* link) { _next = link; }
  u32 GetRowCount() const { return _rows_in_image; }

 private:
  // The row names a language letter and a text past the first `rows` rows and inside the image.
  bool _LooksLikeRow(const SotRow& row, u32 rows) const;

  void* _image;
  u32 _handle;
  StringsLink* _pre = nullptr;
  StringsLink* _next = nullptr;
  const u8* _header = nullptr;
  const SotRow* _rows = nullptr;
  u32 _image_size = 0;
  u32 _rows_in_image = 0;
};

class StringsDat {
 public:
  StringsDat() = default;
  ~StringsDat() { ReleaseAllList(); }
  StringsDat(const StringsDat&) = delete;
  StringsDat& operator=(const StringsDat&) = delete;

  // Appends a table, taking the image; handles run 1, 2, 3, ... and are never reused.
  u32 AddSotEntry(void* image);
  void DeleteSotEntry(u32 handle);
  const char* GetString(u8 letter, u32 id) const;
  void ReleaseAllList();
  StringsLink* GetFirst() const { return _first; }

 private:
  StringsLink* _first = nullptr;
  u32 _last_handle = 0;
};
