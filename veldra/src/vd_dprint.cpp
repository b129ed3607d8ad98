// Debug print and CPU meter: both record type-2 entries into the debug environment, which
// VdSystemEndFrame renders over the frame.
#include "veldra/vd_dprint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_timer.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/qv_graphics_ex.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system.h"
#include "veldra/vd_texture.h"

namespace {

// ---- debug print state ----
VdTextureSurface* _vd_dprint_texture = nullptr;
int _vd_dprint_enable = 0;
// _vd_dprint_position holds the start position given at initialisation; the _now pair is a working
// copy that each frame end puts back to it.
f32 _vd_dprint_position[2];
f32 _vd_dprint_position_now[2];
u32 _vd_dprint_color = 0;
int _vd_dprint_size = 16;
_vdAttributeDPrint* _vd_dprint_attribute_current = nullptr;

// ---- CPU meter state ----
int _vd_hsyncmeter_enable = 0;
// Timer value at the last reset; the CPU time of a frame is measured as the difference from it.
u64 _vd_hsyncmeter_timer = 0;
// Count at which the previous bar ended, so the next check draws only the time since then.
u32 _vd_hsyncmeter_old_hcount = 0;
int _vd_hsyncmeter_height = 0;
int _vd_hsyncmeter_sx = 6;
int _vd_hsyncmeter_sy = 24;
int _vd_hsyncmeter_w = 6;
f32 _vd_hsyncmeter_scale_y = 0.85f;
int _vd_hsyncmeter_vsync = 1;
// Index of the column reached by the latest check, counted from 0; the brackets add 1 to it to get
// a number of columns.
u32 _vd_hsyncmeter_vsync_max = 0;
// Divisor from timer ticks to counts. It is derived from the height, the vsync number and the
// frame rate, so a change to one of them needs _vdDCputMeterCalculateTemporary again.
f32 _vd_hsyncmeter_tmp = 1.0f;
// Count of the last frame end. The reset at frame begin leaves it alone, so it can still be read
// during the next frame.
u32 _vd_hsyncmeter_reset_hcount = 0;

// One screen quad, drawn untextured: corners (sx, sy), (ex, sy), (sx, ey), (ex, ey).
void DrawBar(f32 sx, f32 sy, f32 ex, f32 ey, u32 col) {
  QVS_POLYGON_VTX v[4] = {{sx, sy, VD_DEBUG_OVERLAY_DEPTH, col},
                          {ex, sy, VD_DEBUG_OVERLAY_DEPTH, col},
                          {sx, ey, VD_DEBUG_OVERLAY_DEPTH, col},
                          {ex, ey, VD_DEBUG_OVERLAY_DEPTH, col}};
  qvUnitMatrix(nullptr);
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 4);
  qvDrawPolygon2DExEnd();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entries of the debug environment.

_vdEnvEntry* _vdDebugEnvEntry(_vdEnvEntryFunc func, void* work) {
  VdEnv* env = _vdSystemGetDebugEnv();
  if (!env) return nullptr;
  _vdEnvEntry* e = env->_getEntryEx(VD_ENTRY_TYPE_DRAW);
  if (!e) return nullptr;
  // _getEntryEx cleared both slots, and the render skips an entry whose function is null. The work
  // memory is only read at render time, so it has to stay valid until then.
  e->_vd_entry_work->_vd_func = func;
  e->_vd_entry_work->_vd_data = work;
  return e;
}

// Without a debug environment this gives null, which callers handle in the same way as a full
// buffer.
void* _vdDebugEnvWork(unsigned size) {
  VdEnv* env = _vdSystemGetDebugEnv();
  return env ? env->_getEntryWork(size) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Debug print.

int VdDPrintSystemInitialize(int ConsoleX, int ConsoleY) {
  _vd_dprint_position[0] = _vd_dprint_position_now[0] = static_cast<f32>(ConsoleX);
  _vd_dprint_position[1] = _vd_dprint_position_now[1] = static_cast<f32>(ConsoleY);
  // Colours are stored as KdMemUnifyValue32 returns them, and _vdDPrintRealDraw applies the same
  // function again before use. Whatever writes this variable has to convert exactly once.
  _vd_dprint_color = KdMemUnifyValue32(0xFFFFFFFF);
  _vd_dprint_size = 16;
  _vd_dprint_attribute_current = nullptr;
  // A second initialisation keeps the font that is already there and only resets position, colour
  // and size.
  if (!_vd_dprint_texture) {
    _vd_dprint_texture = new VdTextureSurface;
    if (!_vd_dprint_texture->Create(_vd_dprint_data, 0)) {
      _vd_dprint_texture->Destroy();
      delete _vd_dprint_texture;
      _vd_dprint_texture = nullptr;
      return 0;
    }
  }
  // Enabled last, once the font exists: after a failed first initialisation VdDPrint simply does
  // nothing.
  _vd_dprint_enable = 1;
  return 1;
}

// The null pointer matters twice: a later initialisation creates the font anew, and text already
// recorded finds no font when it is rendered and returns 0.
int VdDPrintSystemTerminate() {
  _vd_dprint_enable = 0;
  if (_vd_dprint_texture) {
    _vd_dprint_texture->Destroy();
    delete _vd_dprint_texture;
    _vd_dprint_texture = nullptr;
  }
  return 1;
}

int VdDPrintSystemBeginFrame() { return 1; }

int VdDPrintSystemEndFrame() {
  _vdDPrintResetPosition();
  return _vdDPrintCheckAttributeStack();
}

void _vdDPrintResetPosition() {
  _vd_dprint_position_now[0] = _vd_dprint_position[0];
  _vd_dprint_position_now[1] = _vd_dprint_position[1];
}

int _vdDPrintCheckAttributeStack() {
  // Only reports: the pointer is left as it is, so the message comes again at each frame end until
  // it is null.
  if (!_vd_dprint_attribute_current) return 1;
  KdErrorPrint("_vdDPrintStack() : Attr stack was left.\n");
  return 0;
}

int _vdDPrintCheckEffective() { return _vd_dprint_enable; }

VdTextureSurface* _vdDPrintGetTexture() { return _vd_dprint_texture; }

// The font is set up only while the debug environment renders, and with the reload mode off
// nothing would ever evict it: left in GS memory it would split the texture area for good, so
// that a large surface asked for later (a movie's picture) finds no room. Its GS memory is
// given back once the frame's text is drawn; the draws and the upload already queued keep the
// address they were built with and reach the GS before the next frame's lists, so the next use
// simply loads the font again.
void _vdDPrintReleaseFont() {
  if (_vd_dprint_texture && _vd_dprint_texture->_vd_texunit) _vd_dprint_texture->_vd_texunit->_unloadVram();
}

// Colour and size are copied into the record of each text, so a change affects later prints and
// not those already recorded in the frame.
void VdDPrintSetColor(unsigned color) { _vd_dprint_color = KdMemUnifyValue32(color); }
void VdDPrintSetSize(int size) { _vd_dprint_size = size; }
int VdDPrintGetSize() { return _vd_dprint_size; }

int VdDPrint(int x, int y, const char* format, ...) {
  // Printing while disabled counts as success, so callers need no check of their own.
  if (!_vdDPrintCheckEffective()) return 1;
  char buffer[128];
  buffer[127] = 0;
  va_list ap;
  va_start(ap, format);
  // With a limit of 127, at most 126 characters and the terminator are kept; longer text is cut.
  std::vsnprintf(buffer, 127, format, ap);
  va_end(ap);
  // x is passed twice: as the start and as the left margin to which a newline returns.
  return _vdDPrintDrawEntry(x, y, x, buffer);
}

int _vdDPrintDrawEntry(int x, int y, int sx, const char* text) {
  if (!_vd_dprint_texture) return 0;
  bool visible = false;
  // Text with no printable character succeeds at once and takes no entry and no work memory.
  for (const char* c = text; *c; ++c) {
    const u8 ch = static_cast<u8>(*c);
    if (ch >= 33 && ch <= 126) {
      visible = true;
      break;
    }
  }
  if (!visible) return 1;
  // Both blocks are taken before the entry is recorded. In the other order, a failed second
  // allocation would leave an entry in the list whose record was never filled.
  auto* rec = static_cast<_vdEnvEntryDPrint*>(_vdDebugEnvWork(sizeof(_vdEnvEntryDPrint)));
  if (!rec) return 0;
  // The text is copied because drawing happens later, when the caller's buffer, such as the local
  // one in VdDPrint, is gone.
  const std::size_t len = std::strlen(text);
  auto* copy = static_cast<char*>(_vdDebugEnvWork(static_cast<unsigned>(len + 1)));
  if (!copy) return 0;
  std::memcpy(copy, text, len + 1);
  if (!_vdDebugEnvEntry(_vdDPrintRealDraw, rec)) return 0;
  rec->_vd_string = copy;
  // Size and positions are kept in 16 bits, so they have to lie between -32768 and 32767.
  rec->_vd_size = static_cast<s16>(_vd_dprint_size);
  rec->_vd_sx = static_cast<s16>(sx);
  rec->_vd_x = static_cast<s16>(x);
  rec->_vd_y = static_cast<s16>(y);
  std::memcpy(&rec->_vd_color, &_vd_dprint_color, 4);
  return 1;
}

int _vdDPrintRealDraw(_vdEnvEntry* entry, VdEnv*) {
  const auto* rec = static_cast<const _vdEnvEntryDPrint*>(entry->_vd_entry_work->_vd_data);
  // Blending, filter and fog are set for every text, since the entry drawn before may have left
  // other modes.
  qvColorBlendingMode(0, 8);
  qvColorBlendingMode(1, 6);
  qvTextureFilterMode(0x2000);
  qvFogDisable();
  // The font is tested again here because it may have been destroyed between recording and
  // rendering. The return comes before the draw is started, so no started draw is left open.
  if (!_vd_dprint_texture || !VdEnv::_setupTextureUnit(_vd_dprint_texture->_vd_texunit)) return 0;
  qvUnitMatrix(nullptr);
  qvDrawTexture2DExStart(1);
  // One character cell is 1/128 of the width; an inset of 1/80 of a cell at every edge keeps
  // the neighbours' texels out of bilinear filtering.
  constexpr f32 w = 1.0f / 128.0f;
  constexpr f32 rw = w / 80.0f;
  constexpr f32 rh = 1.0f / 80.0f;
  u32 stored;
  std::memcpy(&stored, &rec->_vd_color, 4);
  const u32 col = KdMemUnifyValue32(stored);
  const f32 s = rec->_vd_size;
  f32 x = rec->_vd_x;
  f32 y = rec->_vd_y;
  for (const char* p = rec->_vd_string; *p; ++p) {
    const u8 c = static_cast<u8>(*p);
    // With size 16 and x 10, "AB", a newline and "C" put A at 10, B at 26, and C back at 10 one
    // line (16) lower.
    if (c == '\n') {
      y += s;
      x = rec->_vd_sx;
      continue;
    }
    if (c >= 33 && c <= 126) {
      // The character code is the cell index. 'A' is 65, so its cell runs from 65/128 to 66/128,
      // and each side is moved inwards by 1/10240.
      const f32 u0 = c * w + rw;
      const f32 u1 = c * w + w - rw;
      QVS_TEXTURE_VTX q[4] = {{x, y, VD_DEBUG_OVERLAY_DEPTH, u0, rh, col},
                              {x + s, y, VD_DEBUG_OVERLAY_DEPTH, u1, rh, col},
                              {x, y + s, VD_DEBUG_OVERLAY_DEPTH, u0, 1.0f - rh, col},
                              {x + s, y + s, VD_DEBUG_OVERLAY_DEPTH, u1, 1.0f - rh, col}};
      qvDrawTexture2DExSetData(q, 4);
    }
    // Characters without a glyph also move on by one cell. A space leaves a gap this way, and a
    // tab is just one cell wide.
    x += s;
  }
  qvDrawTexture2DExEnd();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// CPU meter.

int VdDCpuMeterSystemInitialize() {
  _vd_hsyncmeter_height = static_cast<int>(VdSystemGetScreenHeight());
  _vd_hsyncmeter_enable = 1;
  _vdDCpuMeterReset();
  _vd_hsyncmeter_sx = 6;
  _vd_hsyncmeter_sy = 24;
  _vd_hsyncmeter_w = 6;
  _vd_hsyncmeter_vsync = static_cast<int>(VdSystemGetFrameChangeCount());
  _vd_hsyncmeter_scale_y = 0.85f;
  // Has to follow the assignments of height and vsync number above, which it reads.
  _vdDCputMeterCalculateTemporary();
  return 1;
}

int VdDCpuMeterSystemTerminate() {
  _vd_hsyncmeter_enable = 0;
  return 1;
}

void VdDCpuMeterDisable() { _vd_hsyncmeter_enable = 0; }

void _vdDCpuMeterReset() {
  _vd_hsyncmeter_timer = KdTimerSystemGetCount();
  _vd_hsyncmeter_old_hcount = 0;
  _vd_hsyncmeter_vsync_max = 0;
}

// Timer ticks per count: one column (height counts) is one display period of vsync frames.
void _vdDCputMeterCalculateTemporary() {
  // A vsync number of zero or less counts as 1, which keeps the division below defined.
  const f32 vsync = _vd_hsyncmeter_vsync > 0 ? static_cast<f32>(_vd_hsyncmeter_vsync) : 1.0f;
  // With a height of 448 and 60 frames per second, vsync 1 gives 26880 counts per second and vsync
  // 2 gives 13440, so a column then stands for twice the time.
  const f32 counts_per_second = static_cast<f32>(_vd_hsyncmeter_height) * (VdSystemGetFramePerSecond() / vsync);
  _vd_hsyncmeter_tmp = static_cast<f32>(KdTimerSystemGetFrequency()) / counts_per_second;
}

int VdDCpuMeterSystemBeginFrame() {
  if (_vd_hsyncmeter_enable) _vdDCpuMeterReset();
  return 1;
}

int VdDCpuMeterSystemEndFrame() {
  if (!_vd_hsyncmeter_enable) return 1;
  // The frame entry carries no data: its drawer reads the globals at render time, and so sees the
  // columns reached by the two checks that follow.
  const int r = _vdDCpuMeterEntryFrame();
  _vd_hsyncmeter_reset_hcount = VdDCpuMeterCheck(0xFFA00000);
  // Continues from where the check above ended up to the system's own CPU time, in a second
  // colour.
  _vdDCpuMeterCheck(0xFFA0A000, 1);
  return r;
}

unsigned _vdDCpuMeterGetResetCount() { return _vd_hsyncmeter_reset_hcount; }

unsigned _vdDCputMeterGetCount(int bSystem) {
  f64 ticks;
  if (bSystem) {
    // cpu_count is treated as microseconds: times the ticks per second, divided by a million,
    // gives ticks like the other branch.
    ticks = static_cast<f64>(VdSystemGetStatus()->cpu_count) * static_cast<f64>(KdTimerSystemGetFrequency()) / 1000000.0;
  } else {
    ticks = static_cast<f64>(KdTimerSystemGetCount() - _vd_hsyncmeter_timer);
  }
  return static_cast<unsigned>(ticks / _vd_hsyncmeter_tmp);
}

unsigned VdDCpuMeterCheck(unsigned color) { return _vdDCpuMeterCheck(color, 0); }

unsigned _vdDCpuMeterCheck(unsigned color, int bSystem) {
  if (!_vd_hsyncmeter_enable || _vd_hsyncmeter_height <= 0) return 0;
  // Quotient and remainder by the height give column and row. With height 448, going from count
  // 400 to 1000 means column 0, row 400 to column 2, row 104. At the default scale and origin,
  // column 0 is filled from 364 to 404, column 1 completely, and column 2 from 24 to 112.
  const u32 count = _vdDCputMeterGetCount(bSystem);
  const u32 h = static_cast<u32>(_vd_hsyncmeter_height);
  const u32 p = _vd_hsyncmeter_old_hcount;
  const u32 cp = p / h;
  const u32 cn = count / h;
  const f32 scale = _vd_hsyncmeter_scale_y;
  const int sy = _vd_hsyncmeter_sy;
  const f32 bottom = static_cast<f32>(sy + static_cast<int>(scale * static_cast<f32>(h)));
  const f32 yp = static_cast<f32>(sy + static_cast<int>(scale * static_cast<f32>(p % h)));
  const f32 yn = static_cast<f32>(sy + static_cast<int>(scale * static_cast<f32>(count % h)));
  const auto X = [](u32 k) { return static_cast<f32>(_vd_hsyncmeter_sx + _vd_hsyncmeter_w * static_cast<int>(k)); };
  if (cn == cp) {
    _vdDCpuMeterEntry(X(cp), yp, X(cp + 1), yn, color);
  } else if (cn > cp) {
    _vdDCpuMeterEntry(X(cp), yp, X(cp + 1), bottom, color);
    // One wide bar covers all full columns in between, so a long interval still costs at most
    // three entries.
    if (cn > cp + 1) _vdDCpuMeterEntry(X(cp + 1), static_cast<f32>(sy), X(cn), bottom, color);
    _vdDCpuMeterEntry(X(cn), static_cast<f32>(sy), X(cn + 1), yn, color);
  }
  // Updated even when the count lies in an earlier column and no bar was drawn; the next bar
  // starts from here.
  _vd_hsyncmeter_old_hcount = count;
  _vd_hsyncmeter_vsync_max = cn;
  return count;
}

int _vdDCpuMeterEntry(f32 sx, f32 sy, f32 ex, f32 ey, unsigned color) {
  auto* bar = static_cast<_vdEnvEntryDCpuMeter*>(_vdDebugEnvWork(sizeof(_vdEnvEntryDCpuMeter)));
  if (!bar) return 0;
  // The bar is filled only after the entry exists, which works because the drawer runs later.
  if (!_vdDebugEnvEntry(_vdDCpuMeterRealDraw, bar)) return 0;
  *bar = {color, sx, sy, ex, ey};
  return 1;
}

int _vdDCpuMeterRealDraw(_vdEnvEntry* entry, VdEnv*) {
  const auto* bar = static_cast<const _vdEnvEntryDCpuMeter*>(entry->_vd_entry_work->_vd_data);
  DrawBar(bar->_vd_sx, bar->_vd_sy, bar->_vd_ex, bar->_vd_ey, bar->_vd_col);
  return 1;
}

int _vdDCpuMeterEntryFrame() { return _vdDebugEnvEntry(_vdDCpuMeterRealDrawFrame, nullptr) ? 1 : 0; }

int _vdDCpuMeterRealDrawFrame(_vdEnvEntry*, VdEnv*) {
  qvUnitMatrix(nullptr);
  _vdDCpuMeterRealDrawFrame_Frame();
  _vdDCpuMeterRealDrawFrame_Dma();
  return 1;
}

// Brackets above and below the columns used this frame.
void _vdDCpuMeterRealDrawFrame_Frame() {
  const f32 sx = static_cast<f32>(_vd_hsyncmeter_sx);
  const f32 sy = static_cast<f32>(_vd_hsyncmeter_sy);
  // With the index at 2, width 6 and left edge 6, the right edge is 6 + 3 * 6 = 24.
  const f32 right = sx + static_cast<f32>((_vd_hsyncmeter_vsync_max + 1) * static_cast<u32>(_vd_hsyncmeter_w));
  const f32 bottom = sy + _vd_hsyncmeter_scale_y * static_cast<f32>(_vd_hsyncmeter_height);
  QVS_POINT2 top[4] = {{sx - 2, sy + 3}, {sx, sy - 1}, {right, sy - 1}, {right + 2, sy + 3}};
  QVS_POINT2 low[4] = {{sx - 2, bottom - 3}, {sx, bottom + 1}, {right, bottom + 1}, {right + 2, bottom - 3}};
  qvDrawLineExStart(0.75f, 0xFFFFFFFF, 0);
  qvDrawLine2DExSetStrip(top, VD_DEBUG_OVERLAY_DEPTH, 4);
  qvDrawLine2DExSetStrip(low, VD_DEBUG_OVERLAY_DEPTH, 4);
  qvDrawLineExEnd();
}

// Grey bar left of the meter: the GS time of the last closed frame against one frame period.
void _vdDCpuMeterRealDrawFrame_Dma() {
  // dma_count is measured against 16666.667 microseconds, a sixtieth of a second, per vsync. At
  // vsync 2 a value of 16666.667 gives 0.5, half the meter's height; the ratio is not clamped, so
  // longer times run past the bottom.
  const f32 ratio = static_cast<f32>(VdSystemGetStatus()->dma_count) / (16666.667f * static_cast<f32>(_vd_hsyncmeter_vsync));
  const f32 sx = static_cast<f32>(_vd_hsyncmeter_sx);
  const f32 sy = static_cast<f32>(_vd_hsyncmeter_sy);
  const f32 ey = sy + ratio * _vd_hsyncmeter_scale_y * static_cast<f32>(_vd_hsyncmeter_height);
  // Corners (sx, sy), (sx - 2w, sy), (sx, ey), (sx - 2w, ey).
  DrawBar(sx, sy, sx - 2.0f * static_cast<f32>(_vd_hsyncmeter_w), ey, 0xFF404040);
}
