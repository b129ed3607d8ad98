// The boot set-up screen: the memory-card and font set-up captions and a debug-font line, shown
// for a few frames while the system behind them is ready already.
#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/frontend/top_screens.h"
#include "game/game_pad.h"
#include "veldra/vd_dprint.h"

namespace {

// "@メモリカードのチェックとフォントのセットアップ@" in Shift-JIS, the simple font's code.
constexpr char kCaptionJapanese[] =
    "@\x83\x81\x83\x82\x83\x8A\x83\x4A\x81\x5B\x83\x68\x82\xCC\x83\x60\x83\x46\x83\x62\x83\x4E\x82\xC6\x83\x74"
    "\x83\x48\x83\x93\x83\x67\x82\xCC\x83\x5A\x83\x62\x83\x67\x83\x41\x83\x62\x83\x76@";
constexpr char kCaptionEnglish[] = "Checking Memory Card PS2 and Setup Font Data";
constexpr f32 kCaptionX = 20.0f, kJapaneseY = 120.0f, kEnglishY = 220.0f;
constexpr int kDebugColumn = 3, kDebugRow = 3;
constexpr unsigned kDebugBlack = 0, kDebugWhite = 0xFFFFFFFFu;

}  // namespace

SetUp::SetUp(TlTask* parent) : TlTask(parent) {}

void SetUp::Main() {
  if (_mode != 0) return;
  if (!CheckPadOK_Game(0) && _counter > 0)
    --_counter;
  else
    Kill();
}

void SetUp::Draw() {
  PrintSimpleTextLine(kCaptionJapanese, kCaptionX, kJapaneseY, 0);
  PrintSimpleTextLine(kCaptionEnglish, kCaptionX, kEnglishY, 0);
  VdDPrintSetColor(kDebugBlack);
  DebugPrintColumnEx(DEBUG_COLUMN_SCREEN, kDebugColumn, kDebugRow, "Setup Debug Font");
  VdDPrintSetColor(kDebugWhite);
}
