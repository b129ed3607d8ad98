// The demo volume's files: the area, the resident archive "system.bda" (the title hub's package,
// the logo package, the common 2D texture with the stage screens' boards, stage 1's title
// package, the HUD texture pack, the SE map), the stage data with the shadow textures, the sound
// banks, the title theme, the player, the enemy set of area 1-0 with its one soldier and the
// soldier's package; the demo road's files and the stages' music.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo_data.h"
#include "demo_figure.h"
#include "demo_font.h"
#include "support/formats/archive_builder.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/rating_atlas_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

// The common 2D texture: 512 x 256, 8-bit; black with grey frames on the menu boards, each lettered
// in white: the pause menu's and the game-over prompt's headings, rows, answers and captions (the
// prompt's "quit", "yes" and "no" are the pause menu's). The cursor bar and the question line are
// left blank. The stage title's board reads the title package's texture, not this one.
// The letterbox boards (from v 248, 48 and 90 rows high, 640 wide) reach past the texture's edges
// and wrap over rows 248 to 255 and 0 to 81 across its whole width: the boards lie from row 88 to
// row 240, clear of them, so that the bars stay black.
fixture::ByteVec Common2dPackage() {
  constexpr u32 kW = 512, kH = 256;
  std::vector<u8> image(kW * kH, 0);
  struct Board {
    u32 u, v, w, h;
    const char* text;  // null: unlettered
  };
  const Board boards[] = {{0, 88, 384, 64, "GAME OVER"}, {384, 88, 78, 22, "YES"},      {384, 110, 78, 22, "NO"},
                          {0, 152, 240, 64, "PAUSE"},    {240, 152, 126, 22, "RESTART"}, {366, 152, 126, 22, "QUIT"},
                          {240, 174, 126, 22, "RETURN"}, {366, 174, 126, 22, "RETRY"},   {240, 196, 190, 22, nullptr},
                          {0, 216, 102, 22, "CHOOSE"},   {102, 216, 86, 22, "PAUSED"},   {240, 218, 86, 22, "RETRY?"},
                          {326, 218, 126, 22, nullptr}};
  for (const Board& b : boards) {
    for (u32 y = b.v; y < b.v + b.h; ++y) {
      for (u32 x = b.u; x < b.u + b.w; ++x) {
        const bool edge = y < b.v + 2 || y + 2 >= b.v + b.h || x < b.u + 2 || x + 2 >= b.u + b.w;
        if (edge) image[y * kW + x] = 1;
      }
    }
    if (b.text) WriteCentred(image, kW, kH, b.text, b.u + 4, b.v + 3, b.w - 8, b.h - 6, 5, 2);
  }
  const texfix::PvrFile f = texfix::Native8(
      kW, kH, {{0x00, 0x00, 0x00, 0x80}, {0xA0, 0xA0, 0xA0, 0x80}, {0xFF, 0xFF, 0xFF, 0x80}}, image);
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(f)})};
  return fixture::BuildModelPackage(p);
}

// The logo package: texture 0 of 1024 x 512, 8-bit, black but for the four logo rectangles
// (maker, sound middleware, studio, notice), each a colour of its own with a light frame and darker
// diagonal bands, lettered in white with a shadow: names of our own and the notice's lines.
fixture::ByteVec LogoPackage() {
  constexpr u32 kW = 1024, kH = 512, kFrame = 4, kBand = 24;
  constexpr u8 kInk = 10, kShadow = 11;
  struct Logo {
    u32 u, v, w, h;
    u8 fill, band;
    std::vector<const char*> lines;
  };
  const Logo logos[] = {{0, 0, 288, 160, 2, 3, {"CORVANE", "GAMES"}},
                        {320, 0, 480, 368, 4, 5, {"SOUND BY", "TIDEWAVE", "STREAMS"}},
                        {0, 168, 264, 264, 6, 7, {"MADE AT", "LANTERN", "STUDIO"}},
                        {384, 368, 640, 144, 8, 9, {"A DEMO DISC OF OUR OWN", "EVERY NAME AND PICTURE", "IS MADE UP"}}};
  std::vector<u8> image(kW * kH, 0);
  for (const Logo& l : logos) {
    for (u32 y = l.v; y < l.v + l.h; ++y) {
      for (u32 x = l.u; x < l.u + l.w; ++x) {
        const u32 lx = x - l.u, ly = y - l.v;
        const bool frame = lx < kFrame || ly < kFrame || lx + kFrame >= l.w || ly + kFrame >= l.h;
        image[y * kW + x] = frame ? 1 : ((lx + ly) / kBand) % 2 ? l.band : l.fill;
      }
    }
    const u32 line_h = (l.h - 4 * kFrame) / static_cast<u32>(l.lines.size());
    for (size_t i = 0; i < l.lines.size(); ++i) {
      const u32 top = l.v + 2 * kFrame + static_cast<u32>(i) * line_h, left = l.u + 2 * kFrame, width = l.w - 4 * kFrame;
      WriteCentred(image, kW, kH, l.lines[i], left + 2, top + 2, width, line_h, 6, kShadow);
      WriteCentred(image, kW, kH, l.lines[i], left, top, width, line_h, 6, kInk);
    }
  }
  const std::vector<texfix::Rgba> palette = {
      {0x00, 0x00, 0x00, 0x80}, {0xE0, 0xE0, 0xE0, 0x80},  // background, frames
      {0x30, 0x60, 0xC0, 0x80}, {0x20, 0x40, 0x90, 0x80},  // maker
      {0xC0, 0x30, 0x30, 0x80}, {0x90, 0x20, 0x20, 0x80},  // ADX
      {0x30, 0xA0, 0x50, 0x80}, {0x20, 0x70, 0x38, 0x80},  // studio
      {0x90, 0x90, 0x90, 0x80}, {0x60, 0x60, 0x60, 0x80},  // notice
      {0xFF, 0xFF, 0xFF, 0x80}, {0x10, 0x10, 0x10, 0x80},  // lettering, its shadow
  };
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kW, kH, palette, image))})};
  return fixture::BuildModelPackage(p);
}

// The SE map: the character bank (id 90) answers the common sound numbers 0-199, each area pack's
// two banks (ids 100 and 101) the stage's 200-299 and 300-399; the menu screens' bank (id 80) is
// added ahead of them with its sound numbers. The status table marks sound 6
// (a footstep loop) as looping; a map without status rows would not be taken.
fixture::ByteVec SeMapFile() {
  constexpr u32 kLoop = 0x80000000u;
  fixture::SeMap m;
  m.files = {{"se_stat_00.tlt", 1, {90}}};
  m.requests = {{"se_stat_00", 0, 0, 199, 90}};
  for (const char* pack : {"se01_00_00", "se02_02_00", "se02_03_00"}) {
    m.files.push_back({std::string(pack) + ".tlt", 0, {100, 101}});
    m.requests.insert(m.requests.end(), {{pack, 0, 200, 299, 100}, {pack, 0, 300, 399, 101}});
  }
  m.status = {{6, -1, kLoop}};
  AddScreenSounds(&m);
  return fixture::BuildSeMap(m);
}

// The stage's shadow textures, 32 x 32, black with the alpha in the palette: a round blob on the
// ground (image 0) and a band fading upward on walls (image 1).
fixture::ByteVec ShadowTextures() {
  std::vector<texfix::Rgba> palette;
  for (u32 i = 0; i < 16; ++i) palette.push_back({0, 0, 0, static_cast<u8>(i * 8)});
  std::vector<u8> blob, band;
  for (u32 y = 0; y < 32; ++y) {
    for (u32 x = 0; x < 32; ++x) {
      const f32 dx = static_cast<f32>(x) - 15.5f, dy = static_cast<f32>(y) - 15.5f;
      const f32 r = std::sqrt(dx * dx + dy * dy) / 16.0f;
      blob.push_back(static_cast<u8>(r >= 1.0f ? 0 : 15.0f * (1.0f - r)));
      band.push_back(static_cast<u8>(15 - y / 2));
    }
  }
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(32, 32, palette, blob)),
                                texfix::VtsfChunk(texfix::Native8(32, 32, palette, band))});
}

fixture::StageDataSpec StageData() {
  fixture::StageDataSpec d;
  d.gravity = -0.05f;
  // Five watch offsets (chest height), then five view offsets around the player.
  const f32 watch[5][4] = {{0, 3, 0, 1}, {0, 3, 0, 1}, {0, 3, 0, 1}, {0, 4, 0, 1}, {0, 2, 0, 1}};
  const f32 view[5][4] = {{0, 8, -18, 1}, {14, 8, -12, 1}, {-14, 8, -12, 1}, {0, 16, -8, 1}, {0, 5, 16, 1}};
  std::memcpy(d.camera.data(), watch, sizeof watch);
  std::memcpy(d.camera.data() + sizeof watch, view, sizeof view);
  d.death_heights = std::vector<f32>(16, -100.0f);
  return d;
}

// "ecset01_00_00.esp": one set, triggered at the start, places a foot soldier right of the walk
// where the player, turned round at the foot of the ramp, swings its sword (1.7, 0, -59.3, facing
// +z): clear of the walk up the middle (body radii 1.5 each), inside the first blow's reach.
fixture::EnemySetFile DemoEnemySets() {
  fixture::EnemySetFile f;
  f.area_enemies = {10000};  // type 100, tactic 0, plain appearance
  fixture::EnemySetRecord s;
  s.id = 1;
  s.kind = 0;  // spawns while the player stands in its box
  s.max_active = 1;
  s.corner = {-20, -10, -10};
  s.extent = {40, 20, 20};
  s.enemies = {fixture::EnemyPlacement{.enemy = 0, .delay = 0, .position = {3.5f, 0.0f, -55.5f}}};
  f.sets = {s};
  return f;
}

// "ec100.tld": the soldier with every chance 0 (it only turns to the player), felled by one blow:
// the demo's jointed figure standing still in every motion.
fixture::EnemyPackage DemoSoldier() {
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) d[0].object.life = 50;
  p.models = {fixture::BuildVmdl(FigureBody())};
  p.textures = {FigureAtlas()};
  const fixture::ByteVec still = fixture::BuildVmot(FigureMotion(30, 0.0f, [](f32) { return Pose{}; }));
  for (fixture::ByteVec& m : p.motion_data) m = still;
  return p;
}

fixture::SystemArchiveSpec SystemEntries() {
  fixture::SystemArchiveSpec s;
  s.common2d = Common2dPackage();
  s.title_hub = TitleHubPackage();
  s.logo = LogoPackage();
  s.titles[0] = DemoTitlePackage("STAGE 1", "THE OLD HALL", 1);  // block 1: stage 1
  s.titles[3] = RoadTitlePackage();                                // block 4: stage 2, areas 2 and 3
  s.hp_info = HudPack();
  s.se_map = SeMapFile();
  return s;
}

}  // namespace

std::vector<isofix::IsoFile> ScreenFiles() {
  std::vector<isofix::IsoFile> files = NoticeFiles();
  files.push_back({"system.bda", fixture::SystemArchive(SystemEntries())});
  for (isofix::IsoFile& f : TitleHubFiles()) files.push_back(std::move(f));
  return files;
}

std::vector<isofix::IsoFile> DemoVolumeFiles() {
  fixture::StageVolume v;
  v.areas = {DemoArea(1, 0)};
  for (fixture::StageAreaSpec& a : RoadAreas()) v.areas.push_back(std::move(a));
  v.system = SystemEntries();
  v.stage_data = StageData();
  v.stage_def_textures = {ShadowTextures()};
  v.player = DemoPlayer();
  std::vector<isofix::IsoFile> files = fixture::StageVolumeFiles(v);
  for (isofix::IsoFile& f : TitleHubFiles()) files.push_back(std::move(f));
  files.push_back({fixture::EnemySetFileName(1, 0, 0), fixture::BuildEnemySetFile(DemoEnemySets())});
  files.push_back({"ec100.tld", fixture::BuildEnemyPackage(DemoSoldier())});
  for (isofix::IsoFile& f : RoadVolumeFiles()) files.push_back(std::move(f));
  for (isofix::IsoFile& f : StageMusicFiles()) files.push_back(std::move(f));
  // The rating screen's lettered atlas and the stage picture packages.
  for (auto& [name, bytes] : ratingfix::RatingFiles()) {
    const bool atlas = name == "sec00000.tlx" || name == "sec99999.tlx";
    files.push_back({name, atlas ? RatingAtlasPackage() : std::move(bytes)});
  }
  return files;
}

}  // namespace demo
