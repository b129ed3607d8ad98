// The boot logos: brings the resident archive "system.bda" in (with its SE map), decodes the logo
// package from its entry 1 in the background and shows the maker's, the studio's and the ADX
// logos and the content notice, each fading in from black, held and faded out.
#pragma once
#include "ee/types.h"
#include "game/frontend/draw2d.h"
#include "tl/tl_task.h"

class CompFile;
class ScreenFade;
class TitlePlate;
class TlMultiModelData;

// Main modes.
enum : u32 {
  LOGO_MODE_ENTRY = 0,
  LOGO_MODE_LOAD = 1,
  LOGO_MODE_DECODE = 2,
  LOGO_MODE_SET_UP = 50,
  LOGO_MODE_END = 150,
  LOGO_MODE_START = 200,
  LOGO_MODE_SHOW = 201,
  LOGO_MODE_KILL = 9999,
};

// Logo indices in the order shown.
enum : u32 { LOGO_MAKER = 0, LOGO_STUDIO = 1, LOGO_ADX = 2, LOGO_NOTICE = 3 };

// Phases of one logo: fade in, hold, fade out (4: the notice skipped during its hold).
enum : u32 { LOGO_PHASE_CREATE = 0, LOGO_PHASE_FADE_IN = 1, LOGO_PHASE_HOLD = 2, LOGO_PHASE_FADE_OUT = 3,
             LOGO_PHASE_SKIPPED = 4 };

inline constexpr u32 kLogoArchiveEntry = 1;
inline constexpr s16 kLogoFadeFrames = 30;
inline constexpr u32 kLogoHoldFrames = 300;
inline constexpr u32 kLogoNoticeHoldFrames = 180;
inline constexpr f32 kLogoPlateZ = -4.0f;
inline constexpr u8 kLogoPlateSort = 129;
inline constexpr u16 kLogoTextureWidth = 1024, kLogoTextureHeight = 512;

// The rectangles on texture 0 of the logo package, stored maker, ADX, studio, notice.
inline constexpr int LOGO_BOARDS = 4;
extern TexBoard _logos_board[LOGO_BOARDS];
// The row of _logos_board shown for each logo index.
extern const u8 kLogoBoardOfLogo[LOGO_BOARDS];

class LogoDisp : public TlTask {
 public:
  explicit LogoDisp(TlTask* parent);
  // Kills the current plate, deletes the model package and frees the decoded buffer.
  ~LogoDisp() override;
  void Main() override;

  u32 GetMode() const { return _mode; }
  u32 GetLogo() const { return _logo; }
  u32 GetPhase() const { return _phase; }
  u32 GetHold() const { return _hold; }
  TitlePlate* GetPlate() const { return _plate; }
  TlMultiModelData* GetPackage() const { return _package; }
  u32 GetDecodeId() const { return _decode_id; }

 private:
  void _DataDecode();
  // Ends the task without logos after the message: the archive or its logo package is missing.
  void _Fail(const char* what);
  void _SetUp();
  void _LogoStep();
  // Kills a live fade, then fades in (mode 0) or out (mode 1) over 30 frames from or to black.
  void _NewFade(u8 mode);
  bool _FadeEnded();
  void _KillPlate();

  u32 _mode = LOGO_MODE_ENTRY;
  u32 _logo = 0;
  u32 _phase = 0;
  u32 _phase2 = 0;
  u32 _hold = 0;
  [[maybe_unused]] TlTask* _parent;
  TitlePlate* _plate = nullptr;
  u32 _plate_id = 0;
  ScreenFade* _fade = nullptr;
  u32 _fade_id = 0;
  void* _image = nullptr;
  CompFile* _comp = nullptr;
  u32 _decode_id = 0xFFFFFFFFu;
  u32 _request_id = 0;
  // The decoded package, written by the decoder: in a block of its own, so that a decode the
  // task cannot wait for (the task deleted early) writes there and not into a deleted task.
  void** _buffer = nullptr;
  u32 _buffer_size = 0;
  TlMultiModelData* _package = nullptr;
  u32 _decode_word = 0;
};
