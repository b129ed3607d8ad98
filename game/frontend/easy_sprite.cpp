// Sprite cells: the cell list, the sprite-wide settings, the colour fade and the drawing of the
// cells as screen-space texture rectangles.
#include "game/frontend/easy_sprite.h"

#include "game/sequence/translate.h"
#include "veldra/vd_texture.h"

namespace {
constexpr u32 kTag = 0x44455350;  // "DESP"

// Goes through s32 because converting a float outside the u8 range straight to u8 is undefined.
// The fraction is cut off, not rounded.
u8 Channel(f32 v) { return static_cast<u8>(static_cast<s32>(v)); }
// Product of two channels with 255 as one: 255 leaves the other value unchanged, and 128 with 128
// gives 64. The multiplication is done in int, so it can't overflow.
u8 Mul(u8 a, u8 b) { return static_cast<u8>(a * b / 255); }
}  // namespace

DrawEasySprite::DrawEasySprite(TlTask* parent, VdTexture* texture) : TlTask(parent), _texture(texture) {
  SetTag(kTag);
  // Draw needs SPRITE_SHOWN besides this bit; SetDraw with SPRITE_ALL turns that one on.
  SetUserStatus(SPRITE_READY);
}

// Frees the cells but not the texture, which was handed in by the creator.
DrawEasySprite::~DrawEasySprite() { DeleteCell(SPRITE_ALL); }

DrawEasySprite::Cell* DrawEasySprite::_Find(u32 id) const {
  for (Cell* c = _head; c != nullptr; c = c->next) {
    if (c->id == id) return c;
  }
  return nullptr;
}

void DrawEasySprite::_SetUV(Cell* c) const {
  // The size is asked per surface. A missing texture or a size of 0 makes the cell undrawable,
  // which keeps the divisions below away from 0 and makes Draw skip it.
  const f32 w = _texture ? static_cast<f32>(_texture->GetWidth(c->cell.surface)) : 0.0f;
  const f32 h = _texture ? static_cast<f32>(_texture->GetHeight(c->cell.surface)) : 0.0f;
  c->drawable = w > 0.0f && h > 0.0f;
  if (!c->drawable) {
    for (TexUV& uv : c->uv) uv = {0.0f, 0.0f};
    return;
  }
  // Texels become fractions: u 64 with width 32 on a surface 128 wide gives 0.5 to 0.75. The four
  // entries follow the corner order that EasyDrawTexPol2DZ expects.
  const f32 left = c->cell.u / w, right = (c->cell.u + c->cell.tex_width) / w;
  const f32 top = c->cell.v / h, bottom = (c->cell.v + c->cell.tex_height) / h;
  c->uv[0] = {left, top};
  c->uv[1] = {left, bottom};
  c->uv[2] = {right, top};
  c->uv[3] = {right, bottom};
}

u32 DrawEasySprite::AddCell(const TexpCell* cell, int blend, int shown) {
  if (cell == nullptr) return 0;
  // The cell data is copied, so the caller's TexpCell may go afterwards. The new cell goes to the
  // head of the list, and Draw therefore visits the newest cell first.
  Cell* c = new Cell{_head, _next_id++, shown, *cell, {}, 1.0f, 1.0f, 0.5f, 0.5f, blend, 0};
  _SetUV(c);
  _head = c;
  return c->id;
}

int DrawEasySprite::ChangeCell(const TexpCell* cell, int blend, u32 id) {
  Cell* c = cell ? _Find(id) : nullptr;
  if (c == nullptr) return 0;
  // Position and colour are part of the TexpCell and are replaced with it; the id, the shown flag,
  // the scale and the centre stay. The UVs must be redone because the surface or its rectangle may
  // differ.
  c->cell = *cell;
  c->blend = blend;
  _SetUV(c);
  return 1;
}

int DrawEasySprite::DeleteCell(u32 id) {
  if (id == SPRITE_ALL) {
    while (_head != nullptr) {
      Cell* next = _head->next;
      delete _head;
      _head = next;
    }
    // Numbering restarts at 0, so ids from before this call must be dropped: new cells will take
    // the same numbers.
    _next_id = 0;
    return 1;
  }
  // Walks the links rather than the cells, so that removing the head needs no case of its own.
  for (Cell** link = &_head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->id == id) {
      Cell* gone = *link;
      *link = gone->next;
      delete gone;
      return 1;
    }
  }
  return 0;
}

// The sprite-wide switch and a cell's own flag are separate, and a cell is drawn when both are on.
// Hiding the whole sprite thus keeps the choice made for each cell.
void DrawEasySprite::SetDraw(int on, u32 id) {
  if (id == SPRITE_ALL) {
    on ? SetUserStatus(SPRITE_SHOWN) : ResetUserStatus(SPRITE_SHOWN);
  } else if (Cell* c = _Find(id)) {
    c->shown = on;
  }
}

// The two positions add up in _Rect, so moving the sprite carries its cells along without touching
// their own places.
void DrawEasySprite::SetPosition(f32 x, f32 y, u32 id) {
  if (id == SPRITE_ALL) {
    _SetPosition(x, y);
  } else if (Cell* c = _Find(id)) {
    c->cell.vertex.x = x;
    c->cell.vertex.y = y;
  }
}

void DrawEasySprite::SetColor(VdColor colour, u32 id) {
  if (id == SPRITE_ALL) {
    _SetColor(colour);
  } else if (Cell* c = _Find(id)) {
    c->cell.vertex.col = colour;
  }
}

void DrawEasySprite::SetScale(f32 sx, f32 sy, u32 id) {
  if (id == SPRITE_ALL) {
    _scale_x = sx;
    _scale_y = sy;
  } else if (Cell* c = _Find(id)) {
    c->scale_x = sx;
    c->scale_y = sy;
  }
}

// The two centres use different units: the sprite's is a point in the cells' coordinates, a cell's
// is a fraction of its size, with 0.5 as the middle.
void DrawEasySprite::SetCentre(f32 cx, f32 cy, u32 id) {
  if (id == SPRITE_ALL) {
    _centre_x = cx;
    _centre_y = cy;
  } else if (Cell* c = _Find(id)) {
    c->centre_x = cx;
    c->centre_y = cy;
  }
}

// While this is on, Draw passes trans 1 for its cells, so even an opaque colour is drawn with the
// flag set.
void DrawEasySprite::SetAlphaMode(int on) {
  on ? SetUserStatus(SPRITE_ALPHA_MODE) : ResetUserStatus(SPRITE_ALPHA_MODE);
}

void DrawEasySprite::SetColorFade(VdColor target, u32 frames, int curve, int loop) {
  _fade_counter = 0.0f;
  SetUserStatus(SPRITE_FADE_RUN | SPRITE_FADE_COLOR);
  _SetTargetColor(target);
  _SetTargetFrame(frames);
  _SetTargetAlgorithm(curve);
  loop ? SetUserStatus(SPRITE_FADE_LOOP) : ResetUserStatus(SPRITE_FADE_LOOP);
}

void DrawEasySprite::Main() {
  if (!CheckUserStatus(SPRITE_FADE_RUN)) return;
  // The counter runs up towards _fade_length, or down again on the way back of a looping fade.
  _fade_counter += CheckUserStatus(SPRITE_FADE_BACK) ? -_frame_step : _frame_step;
  if (_fade_counter >= _fade_length) {
    if (CheckUserStatus(SPRITE_FADE_LOOP)) {
      // A looping fade is held at its far end and turned round; the branch for 0 below turns it
      // forward again, so it swings between the two colours until stopped.
      _fade_counter = _fade_length;
      SetUserStatus(SPRITE_FADE_BACK);
    } else {
      _fade_counter = 0.0f;
      // The target becomes the sprite's own colour before the fade bits go, because GetDrawColor
      // then returns _vertex.col. Otherwise the sprite would jump back to its starting colour.
      if (CheckUserStatus(SPRITE_FADE_COLOR)) _vertex.col = _target;
      ResetUserStatus(SPRITE_FADE_RUN | SPRITE_FADE_COLOR);
    }
  } else if (_fade_counter <= 0.0f) {
    _fade_counter = 0.0f;
    ResetUserStatus(SPRITE_FADE_BACK);
  }
}

VdColor DrawEasySprite::GetDrawColor() const {
  if (CheckUserStatus(SPRITE_FADE_RUN | SPRITE_FADE_COLOR) != (SPRITE_FADE_RUN | SPRITE_FADE_COLOR)) return _vertex.col;
  // A length of 0 counts as a finished fade, which avoids the division. The curve then bends t
  // into the mixing rate: from 100 to 200 at a rate of 0.5 gives 150.
  const f32 t = _fade_length > 0.0f ? _fade_counter / _fade_length : 1.0f;
  const f32 r = CalculateTranslateRate(_fade_curve, 0.0f, 1.0f, t);
  const VdColor& s = _vertex.col;
  auto mix = [r](u8 from, u8 to) { return Channel(from + r * (static_cast<f32>(to) - from)); };
  return {mix(s.a, _target.a), mix(s.r, _target.r), mix(s.g, _target.g), mix(s.b, _target.b)};
}

void DrawEasySprite::_Rect(const Cell& c, const VdColor& sc, VdPolygonVertex* corner, f32* width, f32* height) const {
  const TexpCell& t = c.cell;
  *width = c.scale_x * (t.width * _scale_x);
  *height = c.scale_y * (t.height * _scale_y);
  const VdColor& cc = t.vertex.col;
  *corner = {t.vertex.x, t.vertex.y, t.vertex.z, {Mul(cc.a, sc.a), Mul(cc.r, sc.r), Mul(cc.g, sc.g), Mul(cc.b, sc.b)}};
  // The cell about its own centre point, then the whole sprite about the sprite's centre.
  corner->x += t.width * c.centre_x * (1.0f - c.scale_x);
  corner->y += t.height * c.centre_y * (1.0f - c.scale_y);
  // Has to follow the cell's own shift, so that the shift is scaled along with the sprite.
  corner->x = _centre_x - _scale_x * (_centre_x - corner->x);
  corner->y = _centre_y - _scale_y * (_centre_y - corner->y);
  corner->x += _vertex.x;
  corner->y += _vertex.y;
  corner->z += _vertex.z;
}

// Shares _Rect and GetDrawColor with Draw, so it reports the place, size and colour used for
// drawing, also for a hidden cell. For an unknown id the outputs stay untouched.
int DrawEasySprite::GetDrawRect(u32 id, VdPolygonVertex* corner, f32* width, f32* height) const {
  const Cell* c = _Find(id);
  if (c == nullptr) return 0;
  _Rect(*c, GetDrawColor(), corner, width, height);
  return 1;
}

// The pointer leads into the cell itself: deleting the cell ends it, and ChangeCell rewrites the
// values behind it.
const TexUV* DrawEasySprite::GetCellUV(u32 id) const {
  const Cell* c = _Find(id);
  return c ? c->uv : nullptr;
}

void DrawEasySprite::Draw() {
  if (CheckUserStatus(SPRITE_READY | SPRITE_SHOWN) != (SPRITE_READY | SPRITE_SHOWN)) return;
  // Worked out once per draw, so all cells share the same moment of a colour fade.
  const VdColor sc = GetDrawColor();
  const int forced = CheckUserStatus(SPRITE_ALPHA_MODE) ? 1 : 0;
  for (Cell* c = _head; c != nullptr; c = c->next) {
    if (!c->shown || !c->drawable) continue;
    VdPolygonVertex corner;
    f32 w, h;
    _Rect(*c, sc, &corner, &w, &h);
    EasyDrawTexPol2DZ(&corner, w, h, _texture, c->cell.surface, c->uv, forced, c->blend, SPRITE_SORT_GROUP);
  }
}
