// Sprite cells: a drawing task that owns a list of 2D texture cells cut from one texture and draws
// them every frame as screen-space rectangles, with a sprite-wide position, colour, scale and
// colour fade (once or back and forth).
#pragma once
#include "game/frontend/draw2d.h"
#include "veldra/vd_attribute.h"

// One cell as the menus describe it; also the record format of their layout tables.
struct TexpCell {
  VdPolygonVertex vertex;  // top-left corner in screen pixels (640 x 448), depth and colour
  f32 width, height;       // drawn size in screen pixels
  u16 surface;             // surface of the sprite's texture
  u16 spare;
  u16 u, v;                // texel position of the picture
  u16 tex_width, tex_height;
};
static_assert(sizeof(TexpCell) == 36);

// The id that addresses the whole sprite in place of one cell.
inline constexpr u32 SPRITE_ALL = 0xFFFFFFFF;

// User status bits of a sprite.
enum : u16 {
  SPRITE_READY = 0x01,
  SPRITE_SHOWN = 0x02,
  SPRITE_ALPHA_MODE = 0x04,
  SPRITE_FADE_LOOP = 0x08,
  SPRITE_FADE_RUN = 0x10,
  SPRITE_FADE_COLOR = 0x40,
  SPRITE_FADE_BACK = 0x100,
};

// Sort group of every sprite rectangle.
inline constexpr u8 SPRITE_SORT_GROUP = 129;

class DrawEasySprite : public TlTask {
 public:
  DrawEasySprite(TlTask* parent, VdTexture* texture);
  ~DrawEasySprite() override;
  DrawEasySprite(const DrawEasySprite&) = delete;
  DrawEasySprite& operator=(const DrawEasySprite&) = delete;

  void Main() override;
  void Draw() override;

  // The new cell's id (drawn first from now on); 0 and nothing added for a null cell.
  u32 AddCell(const TexpCell* cell, int blend, int shown);
  // 1 when the cell was replaced (id, shown flag, scale and centre kept), else 0.
  int ChangeCell(const TexpCell* cell, int blend, u32 id);
  // 1 when the cell (or, with SPRITE_ALL, every cell, the ids then starting at 0 again) went.
  int DeleteCell(u32 id);
  void SetDraw(int on, u32 id);
  void SetPosition(f32 x, f32 y, u32 id);
  void SetColor(VdColor colour, u32 id);
  void SetScale(f32 sx, f32 sy, u32 id);
  void SetCentre(f32 cx, f32 cy, u32 id);
  void SetAlphaMode(int on);
  void SetFrameRate(f32 step) { _frame_step = step; }
  void SetColorFade(VdColor target, u32 frames, int curve, int loop);
  // Shows the sprite's own colour again at once; the counter keeps running unseen.
  void ResetColorFade() { ResetUserStatus(SPRITE_FADE_COLOR); }

  void _SetPosition(f32 x, f32 y) {
    _vertex.x = x;
    _vertex.y = y;
  }
  void _SetColor(VdColor colour) { _vertex.col = colour; }
  void _SetTargetColor(VdColor colour) { _target = colour; }
  void _SetTargetFrame(u32 frames) { _fade_length = static_cast<f32>(frames); }
  void _SetTargetAlgorithm(int curve) { _fade_curve = curve; }

  // The sprite colour as Draw would use it now.
  VdColor GetDrawColor() const;
  // The rectangle Draw gives a cell (corner with its colour, size): 0 when no cell has the id.
  int GetDrawRect(u32 id, VdPolygonVertex* corner, f32* width, f32* height) const;
  // The cell's four texture coordinates, or null.
  const TexUV* GetCellUV(u32 id) const;
  const VdColor& GetColor() const { return _vertex.col; }

 private:
  struct Cell {
    Cell* next;
    u32 id;
    int shown;
    TexpCell cell;
    TexUV uv[4];
    f32 scale_x, scale_y;
    f32 centre_x, centre_y;
    int blend;
    int drawable;  // 0 when its surface has no size
  };

  Cell* _Find(u32 id) const;
  void _Rect(const Cell& c, const VdColor& sprite, VdPolygonVertex* corner, f32* width, f32* height) const;
  // The cell's corner coordinates; a surface without size leaves the cell undrawable.
  void _SetUV(Cell* c) const;

  u32 _next_id = 0;
  f32 _fade_counter = 0.0f;
  f32 _fade_length = 0.0f;
  f32 _frame_step = 1.0f;
  int _fade_curve = 0;
  VdTexture* _texture;
  VdPolygonVertex _vertex = {0.0f, 0.0f, -1.0f, {255, 255, 255, 255}};
  f32 _scale_x = 1.0f, _scale_y = 1.0f;
  f32 _centre_x = 0.0f, _centre_y = 0.0f;
  VdColor _target = {255, 255, 255, 255};
  Cell* _head = nullptr;
};
