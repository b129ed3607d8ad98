// Writes the seed corpora of the fuzz harnesses with the format writers the tests use, so that
// fuzzing starts from valid files: fuzz_seeds DIR writes DIR/<harness>/<seed>.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ee/memory.h"
#include "quova/qv_shape.h"
#include "quova/qv_texture.h"
#include "support/formats/archive_builder.h"
#include "support/formats/arrange_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "support/formats/boot_disc_builder.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/collision_builder.h"
#include "support/formats/font_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/event_script_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/heli_package_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"

namespace {

namespace fs = std::filesystem;
using fixture::ByteVec;

fs::path g_dir;

void Write(const char* harness, const std::string& name, const ByteVec& bytes) {
  const fs::path dir = g_dir / harness;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
}

ByteVec Cat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

ByteVec Pattern(u32 n, u32 seed) {
  ByteVec v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 7 + seed);
  return v;
}

ByteVec Leaf(const char (&tag)[5], u32 bytes) { return fixture::Chunk(tag, Pattern(bytes, bytes)); }

void Containers() {
  fixture::KdcaBuilder two;
  two.AddList({Leaf("AAAA", 48), {}, Leaf("BBBB", 20)});
  two.AddList({Leaf("CCCC", 4)});
  Write("kdca", "two_lists", Cat({{0}, two.Build()}));
  Write("kdca", "two_lists_misaligned", Cat({{2}, two.Build()}));
  fixture::KdcaBuilder inner;
  inner.AddList({Leaf("DDDD", 8)});
  inner.AddAbsentList(2);
  fixture::KdcaBuilder outer;
  outer.AddList({inner.Build(), Leaf("EEEE", 12)});
  Write("kdca", "nested", Cat({{0}, outer.Build()}));

  // Pointer fields at distances that need 1-, 2- and 4-byte POF0 entries.
  fixture::ChunkWriter w("GVMD");
  const u32 a = w.Offset(0);
  w.Zeros(8);
  const u32 b = w.Offset(0);
  w.Zeros(0x400);
  const u32 c = w.Offset(0);
  const u32 target = w.U32(0x12345678);
  w.PatchOffset(a, target);
  w.PatchOffset(b, 16);
  w.PatchOffset(c, target);
  Write("pof0", "three_fields", fixture::Stream({w.Finish(), fixture::Pof0ChunkFor(w), fixture::EofcChunk()}));
  ByteVec wide;
  for (u32 width : {4u, 2u, 1u}) {
    const ByteVec e = fixture::Pof0Entry(width == 4 ? 4 : 1, width);
    wide.insert(wide.end(), e.begin(), e.end());
  }
  fixture::ChunkWriter v("GVMD");
  v.Offset(16);
  v.Offset(16);
  v.Offset(16);
  v.Zeros(16);
  Write("pof0", "all_widths",
        fixture::Stream({v.Finish(), fixture::Chunk("POF0", fixture::Pof0PayloadRaw(wide)), fixture::EofcChunk()}));
}

void Textures() {
  const u8 layouts[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0D, 0x10, 0x11, 0x12};
  for (u8 layout : layouts) {
    for (u8 col : {0, 1, 2, 3}) {
      if (layout >= 0x05 && layout <= 0x08 && col > 1) continue;  // palettes: two formats are enough
      for (u16 side : {8, 32}) {
        texfix::PvrFile f;
        if (side == 8) f.gbix = {0x1234};
        f.col = col;
        f.type = layout;
        f.width = side;
        f.height = layout == 0x09 || layout == 0x0B || layout == 0x0D ? static_cast<u16>(side / 2) : side;
        f.image = Pattern(qvCalcSourceTextureSize(f.width, f.height, qvTexType(layout, col)), layout * 16 + col);
        char name[32];
        std::snprintf(name, sizeof name, "l%02x_c%u_%u", layout, col, side);
        Write("texture", name, Cat({ByteVec(9, 0), f.Build()}));
      }
    }
  }
  // A bare image described by the caller: mode 1, type, width, height.
  const u32 type = qvTexType(0x09, 1);
  ByteVec d{1};
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<u8>(type >> (8 * i)));
  d.insert(d.end(), {16, 0, 8, 0});
  Write("texture", "described_rectangle", Cat({d, Pattern(16 * 8 * 2, 5)}));

  // Texture lists as picture packages hold them: a native paletted picture, and a list of a
  // native picture and a converted one (resident units in the second).
  const texfix::PvrFile native = texfix::Native8(64, 32, {{100, 20, 20, 0x80}}, std::vector<u8>(64 * 32, 0));
  texfix::PvrFile converted;
  converted.type = 0x01;
  converted.col = 1;
  converted.width = converted.height = 16;
  converted.image = Pattern(qvCalcSourceTextureSize(16, 16, qvTexType(0x01, 1)), 7);
  Write("texture_upload", "native", Cat({{0}, texfix::VtexContainer({texfix::VtsfChunk(native)})}));
  Write("texture_upload", "two_resident",
        Cat({{3}, texfix::VtexContainer({texfix::VtsfChunk(native), texfix::VtsfChunk(converted)})}));
}

void SoundBanks() {
  fixture::KdcaBuilder b;
  b.AddList({fixture::Chunk("KSHD", Pattern(100, 1)), fixture::Chunk("KSBD", Pattern(600, 2)),
             fixture::Chunk("KSSQ", Pattern(37, 3))});
  b.AddList({fixture::Chunk("KSBD", Pattern(16, 9))});
  const ByteVec bank = b.Build();
  for (u8 mode : {0x00, 0x01, 0x02, 0x05, 0x22}) Write("tlt", "bank_mode" + std::to_string(mode), Cat({{mode}, bank}));
  fixture::KdcaBuilder p;
  p.AddList({fixture::Chunk("KSHD", Pattern(40, 1)), fixture::Chunk("KSBD", Pattern(64, 2))});
  Write("tlt", "program_only", Cat({{0}, p.Build()}));
  // Bank files as the game loads them, with their description: effects (used in place and copied,
  // played looping and with another program) and music with a sequence.
  const ByteVec se = fixture::TltFile({Pattern(64, 4), Pattern(512, 5), {}}, fixture::TltInfoBytes(1, 12), 64);
  for (u8 mode : {0x01, 0x00, 0x07, 0x0d}) Write("sound_bank", "se_mode" + std::to_string(mode), Cat({{mode}, se}));
  const ByteVec bgm = fixture::TltFile({Pattern(40, 6), Pattern(256, 7), Pattern(33, 8)}, fixture::TltInfoBytes(0, 3), 64);
  Write("sound_bank", "music", Cat({{0x01}, bgm}));
}

// Object trees: mode, nodes, stack, frame, rate, draw result; per node flags, child, sibling,
// model, pose; then the motion(s).
void Trees() {
  auto node = [](ByteVec& v, u16 flags, u8 child, u8 sibling) {
    v.insert(v.end(), {static_cast<u8>(flags), static_cast<u8>(flags >> 8), child, sibling, 1});
    for (int k = 0; k < 3; ++k) v.insert(v.end(), {static_cast<u8>(k + 1), 0x00, 0x10, 16});
    v.push_back(64);
  };
  auto head = [](u8 mode, u8 nodes) {
    ByteVec v{mode, nodes, 30};
    v.insert(v.end(), {0, 0, 0xA0, 0x40, 0, 0, 0, 0x3F, 0});  // frame 5, rate 0.5
    return v;
  };
  // Kinds, elements per entry, frames, entries, every key count (2), the placement (entries and
  // keys on words unless `skew` moves them), then the keys: frames 0 and 10, the values small
  // integers.
  auto motion = [](ByteVec& v, u16 type, u8 elements, u8 entries, u8 skew = 0) {
    v.insert(v.end(), {static_cast<u8>(type), static_cast<u8>(type >> 8), elements, 10, entries});
    for (int i = 0; i < entries * elements; ++i) v.push_back(2);
    v.push_back(skew);
    for (int i = 0; i < entries * elements; ++i) {
      for (u8 frame : {0, 10}) {
        v.insert(v.end(), {frame, 0, 0, 0});
        for (int b = 0; b < 16; ++b) v.push_back(static_cast<u8>(b % 4 == 0 ? b + frame : 0));
      }
    }
  };
  // A chain of three nodes: plain, flagged, quaternion.
  auto chain = [&](u8 mode) {
    ByteVec v = head(mode, 3);
    node(v, 0x0000, 1, 0xFF);
    node(v, 0x0020, 0xFF, 2);
    node(v, 0x0400, 0xFF, 0xFF);
    return v;
  };
  for (u8 mode : {0, 1, 2, 5}) {
    ByteVec v = chain(mode);
    if (mode & 3) motion(v, 0x0003, 2, 3);
    if ((mode & 3) == 2) motion(v, 0x2001, 2, 3);
    Write("tree", "chain_mode" + std::to_string(mode), v);
  }
  // Key arrays two bytes off a word, and node entries one byte off: refused.
  for (auto [name, skew] : {std::pair{"keys_off_word", 2}, std::pair{"entries_off_word", 4}}) {
    ByteVec v = chain(1);
    motion(v, 0x0003, 2, 3, static_cast<u8>(skew));
    Write("tree", name, v);
  }
}

// Shape motions and links over two nodes whose models hold three vertex chunks (2, 1 and 1
// vertices); each block is its words and the words its relocation list names.
void Shapes() {
  auto u16le = [](ByteVec& v, u32 x) { v.insert(v.end(), {static_cast<u8>(x), static_cast<u8>(x >> 8)}); };
  auto u32le = [&](ByteVec& v, u32 x) {
    u16le(v, x);
    u16le(v, x >> 16);
  };
  auto f = [](f32 x) {
    u32 w;
    std::memcpy(&w, &x, 4);
    return w;
  };
  auto block = [&](ByteVec& v, const std::vector<u32>& words, const std::vector<u16>& relocs) {
    u16le(v, static_cast<u32>(words.size()));
    for (u32 w : words) u32le(v, w);
    v.push_back(static_cast<u8>(relocs.size()));
    for (u16 r : relocs) u16le(v, r);
  };
  // Model 0 at word 0: two type-42 vertices; model 1 at word 17: one type-34 and one type-35 vertex.
  std::vector<u32> vertices{42 | 15u << 16, 0};
  for (int i = 0; i < 2; ++i) vertices.insert(vertices.end(), {f(1), f(2), f(3), f(0), f(1), f(0), 0x80808080});
  vertices.push_back(255);
  vertices.insert(vertices.end(), {34 | 4u << 16, 0, f(4), f(5), f(6)});
  vertices.insert(vertices.end(), {35 | 5u << 16, 0, f(7), f(8), f(9), 0x40404040});
  vertices.push_back(255);
  // Node 0 has one track (entry 0), node 1 two (entries 1 and 2); keys at frames 0 and 10.
  const std::vector<u32> motion{4 * 4, 1, 4 * 6, 2,
                                4 * 10, 2 | 0u << 16, 4 * 14, 2 | 1u << 16, 4 * 10, 2 | 2u << 16,
                                0, 0, 10, 1, 0, 1, 10, 0};
  // The list head, two key groups, two cv lists of three, then each shape's three blocks.
  std::vector<u32> list{4 * 2, 2, 4 * 6, 0, 4 * 9, 1, 4 * 12, 4 * 19, 4 * 23, 4 * 28, 4 * 35, 4 * 39};
  for (f32 s : {0.0f, 10.0f}) {
    list.insert(list.end(), {QV_SHAPE_POS | 6u << 16, f(s), f(s), f(s), f(s + 1), f(s + 1), f(s + 1)});
    list.insert(list.end(), {QV_SHAPE_POS | 3u << 16, f(s), f(-s), f(s)});
    list.insert(list.end(), {QV_SHAPE_POS_COL | 4u << 16, f(s), f(s), f(s), 0xFF00FF00});
  }
  auto shape = [&](ByteVec& v, bool count) {
    v.push_back(10);
    block(v, motion, {0, 2, 4, 6, 8});
    block(v, list, {0, 2, 4, 6, 7, 8, 9, 10, 11});
    if (count) v.push_back(2);
  };
  for (u8 mode : {0, 1, 2, 3}) {
    ByteVec v{mode, 1};
    u32le(v, f(5.0f));   // frame
    u32le(v, f(0.25f));  // rate
    v.insert(v.end(), {0, 0, 1, 0xFF, 0});     // node 0: child 1, model 0
    v.insert(v.end(), {0, 0, 0xFF, 0xFF, 1});  // node 1: model 1
    block(v, vertices, {});
    for (u32 at : {0, 17, 0, 17}) u16le(v, at);
    shape(v, mode & 2);
    if (mode & 1) shape(v, mode & 2);
    Write("shape", "two_nodes_mode" + std::to_string(mode), v);
  }
}

void Scripts() {
  auto text = [](const char* s) { return ByteVec(s, s + std::strlen(s)); };
  Write("input_script", "buttons", text("# a start press\n0 start\n10 cross circle=200 lx=0 ly=255\n20\n"));
  Write("input_script", "ports", text("0 port=1 type=digital up\n5 port=0 type=dualshock analog rx=12 ry=250\n"
                                      "30 port=1 unplug\n40 port=0 type=dualshock2 l1=1 r2=255 square\n"));
}

void Cards() {
  auto name = [](ByteVec& v, const std::string& s) {
    v.push_back(static_cast<u8>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
  };
  auto entry = [&](ByteVec& v, const std::string& dir, const std::string& file, const ByteVec& bytes) {
    name(v, dir);
    name(v, file);
    v.push_back(static_cast<u8>(bytes.size()));
    v.push_back(static_cast<u8>(bytes.size() >> 8));
    v.insert(v.end(), bytes.begin(), bytes.end());
  };
  const std::string save = "BASLUS-99999GAME";
  ByteVec v{0};
  name(v, save);
  for (u16 s : {964, 300, 200, 100, 3000}) v.insert(v.end(), {static_cast<u8>(s), static_cast<u8>(s >> 8)});
  name(v, "/" + save + "/*.ico");
  v.push_back(8);
  ByteVec icon = Pattern(964, 1);
  std::memcpy(icon.data(), "PS2D", 4);
  entry(v, save, "icon.sys", icon);
  entry(v, save, "view.ico", Pattern(300, 2));
  entry(v, save, "copy.ico", Pattern(200, 3));
  entry(v, save, "del.ico", Pattern(100, 4));
  entry(v, save, save, Pattern(3000, 5));
  entry(v, "OTHER", "x", Pattern(10, 6));
  Write("memcard", "one_save", v);
  v[0] = 2;  // folders in place of the files
  Write("memcard", "folders_for_files", v);
  v[0] = 4;  // the card fails its first read
  Write("memcard", "read_error", v);
}

// The font harness's input: mode, the four block sizes, the double-byte codes to draw, the blocks.
void Fonts() {
  for (u32 gradation : {16u, 8u, 4u, 2u}) {
    const u32 bits = fontfix::GradationBits(gradation);
    std::vector<fontfix::Glyph> ascii;
    for (u32 n = 0; n < 210; ++n) ascii.push_back(fontfix::Glyph::Pattern(4, 8, bits, n));
    fontfix::SjisFont sjis{8, 8, gradation};
    for (u32 n = 0; n < 4; ++n) {
      sjis.first.push_back(fontfix::Glyph::Pattern(8, 8, bits, n));
      sjis.from_88.push_back(fontfix::Glyph::Pattern(8, 8, bits, n + 4));
      sjis.from_90.push_back(fontfix::Glyph::Pattern(8, 8, bits, n + 8));
    }
    fontfix::GaijiFont gaiji{gradation, {{0xF040, fontfix::Glyph::Pattern(8, 8, bits, 20)}}};
    const ByteVec blocks[4] = {fontfix::AsciiFontBlock(4, 8, gradation, ascii), sjis.Build(), gaiji.Block(),
                               gaiji.Table()};
    fixture::Bytes head;
    head.U8(0);
    for (const ByteVec& b : blocks) head.U16(static_cast<u16>(b.size()));
    const u16 codes[] = {0x8140, 0x8143, 0x8890, 0x8893, 0x9040, 0x9043, 0xF040, 0x82A0, 0x8148};
    head.U8(static_cast<u8>(std::size(codes)));
    for (u16 c : codes) head.U16(c);
    Write("font", "gradation_" + std::to_string(gradation),
          Cat({head.Data(), blocks[0], blocks[1], blocks[2], blocks[3]}));
  }
}

// Packed archives: the boot font archive, the worked streams and a packed pattern; string tables.
void Archives() {
  Write("bda", "font", bootfix::ResourceFile("font.bda"));
  bdafix::Archive a;
  a.PackedStream("abc.cmp", {0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00}, 9, ".txt");
  a.PackedStream("abab.cmp", {0xC1, 0x61, 0x62, 0xFE, 0x00, 0x00}, 4, ".bin");
  a.Stored("plain.bin", Pattern(40, 3));
  ByteVec runs;
  for (u32 i = 0; i < 3000; ++i) runs.push_back(static_cast<u8>((i / 7) % 5 + (i % 300 == 0 ? 9 : 0)));
  a.Packed("runs.cmp", runs, ".dat");
  Write("bda", "mixed", a.Build());
  Write("sot", "sysmes_e", bootfix::ResourceFile("sysmes_e.sot"));
  Write("sot", "three", sotfix::Table({{'E', 1, "One"}, {'J', 1, "Ichi"}, {'E', 0xFFFFFF, ""}}));
  Write("hud_pack", "cells", texfix::HudTexturePack(texfix::HudCellSheets()));
  std::vector<ByteVec> seven = texfix::HudCellSheets();
  seven.pop_back();
  Write("hud_pack", "seven", texfix::HudTexturePack(seven));
}

// Renderer motions: constant channels, sampled curves, polynomial pieces and node flags.
void Motions() {
  fixture::GvmoMotion m{4, {}};
  m.nodes.resize(3);
  m.nodes[0].channel[0] = {1, fixture::GvmoCurve::Sampled({0, 1, 2, 3, 4})};
  m.nodes[1].channel[4] = {0, fixture::GvmoCurve::Pieces(3, {2, 4}, {0, 1, 0.5f, 1, 0, -1})};
  m.nodes[2].flag = 0x50;
  Write("gvmo", "three_nodes", fixture::BuildVmot(m));
  Write("gvmo", "empty", fixture::BuildVmot(fixture::GvmoMotion{}));
}

void SoundMaps() {
  fixture::SeMap m;
  m.files = {{"common_se.tlt", 0, {11, 12}}, {"stage_se.tlt", 1, {}}};
  m.requests = {{"bank_a.tlt", 3, 100, 110, 5}, {"bank_b.tlt", 4, 200, 210, 6}};
  m.status = {{105, 201, 0x40000000u}, {106, 202, 0}, {201, -1, 0x80000000u}};
  Write("semap", "two_ranges", Cat({{0}, fixture::BuildSeMap(m)}));
  m.files[0].name = std::string(40, 'A');
  Write("semap", "long_name", Cat({{0}, fixture::BuildSeMap(m)}));
  std::vector<ByteVec> banks;
  for (u32 id : {7u, 8u})
    banks.push_back(fixture::TltFile({Pattern(64, id), Pattern(512, id + 1), {}}, fixture::TltInfoBytes(1, id), 64));
  const ByteVec pack = fixture::SePack(banks, 64);
  Write("semap", "pack_two_banks", Cat({{0x05}, pack}));
  Write("semap", "pack_three_indices", Cat({{0x07}, pack}));
}

// Model packages of both layouts and a graphic source; the first byte picks the loader.
void Packages() {
  fixture::GvmdModel model;
  model.flag = 1;
  model.nodes.resize(2);
  fixture::GvmoMotion motion{10, {}};
  motion.nodes.resize(2);
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = f.height = 16;
  f.image.assign(256, 3);
  const ByteVec image = texfix::VtsfChunk(f);
  const std::vector<fixture::TextureRecord> records = {{{{"a.pvr", 0}, {"b.pvr", 1}}}, {{{"a.pvr", 0}}}};

  fixture::ModelPackage plain;
  plain.id = 4;
  plain.models = {fixture::BuildVmdl(model)};
  plain.motions = {fixture::BuildVmot(motion)};
  plain.textures = {texfix::VtexContainer({image})};
  plain.extra = {fixture::Chunk("XDAT", Pattern(12, 1))};
  Write("model_package", "plain", Cat({{0}, fixture::BuildModelPackage(plain)}));

  fixture::ModelPackage ex;
  ex.extended = true;
  ex.id = 5;
  ex.models = plain.models;
  ex.records = records;
  ex.fat = std::vector<fixture::FatRow>{{0, 0, 0}, {0, 0, 1}};
  ex.images = std::vector<ByteVec>{image, image};
  ex.extra = plain.extra;
  Write("model_package", "extended", Cat({{0}, fixture::BuildModelPackage(ex)}));

  fixture::GraphicSource src;
  src.id = 6;
  src.models = plain.models;
  src.motions = plain.motions;
  src.records = records;
  src.fat = std::vector<fixture::FatRow>{{1, 2, 0}, {1, 2, 0}};
  src.images = std::vector<ByteVec>{image, image};
  Write("model_package", "graphic_source", Cat({{1}, fixture::BuildGraphicSource(src)}));

  // Effect data: two sequences (rows with and without parameters, an end count) over that source.
  fixture::EffectSequence seq;
  seq.id = 11;
  seq.records = {{.local_id = 1,
                  .info = {.birth_interval = 2, .num_birth = 2, .life_time = 3},
                  .rows = {{.id = 2, .start = 0, .end = 4, .params = {90, 0, 0}}, {.id = 22}, {.id = 36, .params = {1}}}}};
  seq.lists = {fixture::SequenceList::Effect({.tle_id = 6, .sse_no = 1}), fixture::SequenceList::EndCount(4),
               fixture::SequenceList::Effect({.tle_id = 6, .coord_mode = 1, .sse_no = 1})};
  fixture::EffectSequence plain_seq = seq;
  plain_seq.id.reset();
  const ByteVec effect_data = fixture::BuildEffectData(
      {fixture::BuildEffectSequence(seq), fixture::BuildEffectSequence(plain_seq)}, std::vector<ByteVec>{fixture::BuildGraphicSource(src)});
  Write("effect_data", "two_sequences_one_source", Cat({{0}, effect_data}));
  Write("effect_data", "start_delay_erased", Cat({{5}, effect_data}));
  Write("effect_data", "sequences_only",
        Cat({{0}, fixture::BuildEffectData({fixture::BuildEffectSequence(seq)}, std::nullopt)}));

  // Character effect packs: two effect data files in a pack, alone and as the extra data of a
  // model package beside a chunk of another tag; a pack whose run ends at another tag.
  const ByteVec pack = fixture::BuildEffectPack({effect_data, fixture::BuildEffectData({fixture::BuildEffectSequence(seq)}, std::nullopt)});
  Write("effect_pack", "two_files", Cat({{0}, pack}));
  Write("effect_pack", "ends_at_another_tag", Cat({{0}, fixture::BuildEffectPack({effect_data, Leaf("NOTE", 8), effect_data})}));
  fixture::ModelPackage chara;
  chara.models = {fixture::BuildVmdl(model)};
  chara.extra = {Leaf("NOTE", 12), pack};
  Write("effect_pack", "package_with_pack", Cat({{1}, fixture::BuildModelPackage(chara)}));
}

// Renderer models: display models of two nodes (one body of two clusters over matrix stores and
// texture lists), a version-2 model with work matrices, a collision model, a model of no nodes.
void Models() {
  fixture::GvmdVertex v[3];
  v[1].pos[0] = 1;
  v[2].pos[1] = 1;
  fixture::GvmdCluster c;
  c.stores = {{0, 0}, {1, 1}};
  c.texture_id = 2;
  c.units.push_back(fixture::GvmdUnit().Context(1, {0, 0, 0, 0}).Vertices(3, false, {v[0], v[1], v[2]}));
  fixture::GvmdCluster c2 = c;
  c2.texture_id = 0;
  c2.units.push_back(fixture::GvmdUnit().Vertices(1, true, {v[0], v[1], v[2]}));
  fixture::GvmdModel m;
  m.texture_opaque = {0, 2};
  m.texture_trans = {1};
  m.nodes.resize(2);
  m.nodes[0].system_flag = 3u << 24 | 0x40000000;
  m.nodes[1].parent_index = 0;
  m.nodes[0].opaque = fixture::GvmdBody{{{0, 0, 0, 1}, {1, 1, 0, 1}}, {c, c2}};
  m.nodes[1].trans = fixture::GvmdBody{{}, {c}};
  Write("gvmd", "two_nodes", fixture::BuildVmdl(m));
  m.flag = 2;
  m.draw_type = 10;
  m.num_matrix_work = 3;
  Write("gvmd", "version_2_work", fixture::BuildVmdl(m));

  fixture::GvmdModel coll;
  coll.flag = 0x30000001;
  coll.nodes.resize(1);
  fixture::GvmdCluster d = c;
  d.direct = true;
  coll.nodes[0].opaque = fixture::GvmdBody{{{0, 0, 0, 1}}, {d}};
  Write("gvmd", "collision", fixture::BuildVmdl(coll));
  Write("gvmd", "empty", fixture::BuildVmdl(fixture::GvmdModel{}));
}

}  // namespace

// Collision images: shape blocks of every shape, meshes with object trees, two strips and a cell
// grid. The first byte is the harness's mode (kind order, matrices, model nodes).
void Collisions() {
  using fixture::Vec3;
  const std::vector<std::vector<Vec3>> floors = {{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}},
                                                 {{0, -1, 0}, {0, -1, 2}, {2, -1, 0}, {2, -1, 2}}};
  fixture::ColObjectSpec floor;
  floor.model = fixture::ColStripModel(floors, 0x10);
  fixture::ColGridSpec grid;
  grid.nx = 1;
  grid.nz = 2;
  grid.cells = {{{{0, 0}, {1, 0}}}, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}};
  fixture::ColObjectSpec gridded = floor;
  gridded.grid = grid;
  gridded.node = 1;
  gridded.maxnode = 1;
  fixture::ColObjectSpec root;
  root.position = {0, 1, 0};
  root.children = {gridded, floor};
  const ByteVec colf = fixture::ColfChunk(
      {{"KBOD", {fixture::ColCapsule({0, 0, 0}, {0, 2, 0}, 0.5f, 0, 1)}},
       {"KATT", {fixture::ColSphere({0, 0, 0}, 3), fixture::ColSphere({1, 0, 0}, 1, 1), fixture::ColLine({0, 0, 0}, {0, 1, 0})}},
       {"KHIT", {fixture::ColBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})}},
       {"KARE", {fixture::ColSphere({0, 0, 0}, 5)}}});
  const ByteVec image = fixture::ColImage(colf, {fixture::ColMeshChunk("CGFL", {root}), fixture::ColMeshChunk("CGWA", {floor})});
  for (u8 mode : {0x00, 0x01, 0xC2, 0x47}) Write("collision", "image_mode" + std::to_string(mode), Cat({{mode}, image}));
  Write("collision", "meshes_only", Cat({{0x80}, fixture::ColImage({}, {fixture::ColMeshChunk("CGRD", {gridded})})}));
  Write("collision", "blocks_only", Cat({{0x07}, fixture::ColImage(colf, {})}));
}

// Arrangement files: nameless and named elements with every list, long POF0 steps, and a
// "MAPA" with no POF0 after it.
void Arrangements() {
  const std::vector<fixture::ArrElementSpec> elements = {
      {.id = 1, .models = std::vector<u32>{0}, .etc = std::vector<u32>{0x80000000u, 1}},
      {.id = 2,
       .name = "TaskGen_ExitStage",
       .sight = std::vector<u32>{0x00010001},
       .pass = std::vector<u32>{0x00010001, 70000},
       .params = std::vector<u32>{0x44004E00}},
      {.id = 3, .name = "MG_PutTazrelAppearYuka", .motions = std::vector<u32>{2}}};
  Write("arrange", "three", fixture::ArrangeImage(0x00010000, elements));
  fixture::Bytes wide = fixture::ArrangeBody(0x00020000, {{.id = 9}});
  wide.Zeros(1040 - wide.Size());
  wide.Patch32(1024, 4);
  Write("arrange", "long_step", fixture::ArrangeFile(wide, {0x00, 0xC0, 0x00, 0x01, 0x00, 0x00}));
  const ByteVec plain = fixture::ArrangeImage(0x00010000, {{.id = 4}});
  Write("arrange", "no_pof0", ByteVec(plain.begin(), plain.begin() + 16 + 20 + 120));
}

// An area's input: the arrangement's length, the arrangement, the package.
ByteVec AreaInput(const fixture::StageAreaSpec& area) {
  const ByteVec est = fixture::StageAreaArrangement(area);
  const u32 n = static_cast<u32>(est.size());
  return Cat({{static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(n >> 16), static_cast<u8>(n >> 24)}, est,
              fixture::StageAreaPackage(area)});
}

// Area inputs, for the area harness and the one that draws areas.
void WriteArea(const std::string& name, const ByteVec& bytes) {
  Write("stage_area", name, bytes);
  Write("stage_area_draw", name, bytes);
}

// Area files: two floors with sight and pass lists, a nameless model, named elements; a package
// with a model and two collision images.
void StageAreas() {
  fixture::ColObjectSpec floor;
  floor.model = fixture::ColStripModel({{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}}}, 0x00020001);
  const ByteVec image = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor}), fixture::ColMeshChunk("CGAR", {floor})});
  fixture::StageAreaSpec area;
  area.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
  area.collision = image;
  area.extra = {fixture::ColImage({}, {fixture::ColMeshChunk("CGWA", {floor})})};
  area.elements = {
      {.id = 1, .sight = std::vector<u32>{0, 2}, .pass = std::vector<u32>{0, 1}, .etc = std::vector<u32>{0}},
      {.id = 2, .sight = std::vector<u32>{1, 70000}, .pass = std::vector<u32>{1}, .etc = std::vector<u32>{1}},
      {.id = 3, .models = std::vector<u32>{0}, .params = std::vector<u32>{0, 0x44424E00, 0x42480000}},
      {.id = 4, .name = "MG_PutDoor", .etc = std::vector<u32>{0}},
      {.id = 5, .name = "EventObject"}};
  area.elements[1].position = {10, 0, 0};
  WriteArea("two_floors", AreaInput(area));
  area.models.clear();
  WriteArea("no_models", AreaInput(area));

  // Gimmicks: a pool of one package (a quad with shapes of every kind) and a gimmick of each
  // action on it, their parameters from 8 on as floats.
  fixture::ModelPackage gimmick;
  gimmick.id = 11;
  gimmick.models = std::vector<ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  gimmick.extra = std::vector<ByteVec>{fixture::ColImage(
      fixture::ColfChunk({{"KBOD", {fixture::ColSphere({0, 0, 0}, 1)}}, {"KATT", {fixture::ColSphere({0, 0, 0}, 1)}},
                          {"KHIT", {fixture::ColSphere({0, 0, 0}, 1)}}, {"KARE", {fixture::ColSphere({0, 0, 0}, 1)}}}),
      {fixture::ColMeshChunk("CGFL", {floor}), fixture::ColMeshChunk("CGWA", {floor})})};
  fixture::StageAreaSpec gimmicks;
  gimmicks.collision = image;
  gimmicks.extra = {fixture::BuildModelPackage(gimmick)};
  gimmicks.elements = {{.id = 1, .name = "GimmickTlxPool", .etc = std::vector<u32>{1}}};
  const std::vector<u32> params = {0, 0, 0, 0, 0, 0, 0, 11, 0x41200000, 0, 0, 0x41200000, 0, 0x42C80000, 0, 0x3F800000};
  u16 id = 2;
  for (const char* name : {"MG_PutRakkaYuka", "MG_PutKadouYuka", "MG_PutAreaAppearYuka", "MG_PutTazrelAppearYuka",
                           "MG_PutDamageKabe", "MG_PutItem", "MG_PutItem2", "MG_PutVanishObject", "MG_PutObject",
                           "MG_PutWaterFall", "MG_PutSpiderWeb", "MG_PutFollowObject", "MG_PutSE", "MG_PutSECreateArea",
                           "MG_PutAdxCreateArea", "MG_DrawCollision"}) {
    gimmicks.elements.push_back({.id = id++, .name = name, .params = params});
  }
  WriteArea("gimmicks", AreaInput(gimmicks));

  // The same gimmicks on a pool package whose quad is textured from its texture list.
  fixture::GvmdModel quad = fixture::UnlitQuadModel();
  quad.texture_opaque = {0};
  quad.nodes[1].opaque->clusters[0].texture_id = 0;
  gimmick.models = std::vector<ByteVec>{fixture::BuildVmdl(quad)};
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = f.height = 16;
  f.image.assign(256, 3);
  gimmick.extended = true;
  gimmick.records = std::vector<fixture::TextureRecord>{{{{"a.pvr", 0}}}};
  gimmick.fat = std::vector<fixture::FatRow>{{0, 0, 0}};
  gimmick.images = std::vector<ByteVec>{texfix::VtsfChunk(f)};
  gimmicks.extra = {fixture::BuildModelPackage(gimmick)};
  WriteArea("textured_gimmicks", AreaInput(gimmicks));
}

// Player packages: a playable character with motion rows, and one whose motion table lacks its
// end row (refused by the package check).
void PlayerPackages() {
  fixture::PlayerPackage p;
  p.motions = {{.id = 0}, {.id = 6, .hand_right = 1, .hand_left = 2}, {.id = 18, .power = 3}};
  Write("player", "playable", fixture::BuildPlayerPackage(p));
  p.motion_end = false;
  Write("player", "no_motion_end", fixture::BuildPlayerPackage(p));
}

// Enemy packages (the last byte picks difficulty and variant): one variant everywhere with
// drops, two variants in chunk 0, and a motion table without its end row.
void EnemyPackages() {
  fixture::EnemyPackage p;
  p.difficulty[0][0].performance.Int(fixture::EnemyPerformanceRecord::kLifeItem, 12345);
  p.difficulty[0][0].performance.Int(fixture::EnemyPerformanceRecord::kLifeChance, 100);
  fixture::ByteVec one = fixture::BuildEnemyPackage(p);
  one.push_back(1);  // difficulty 1, variant 0
  Write("enemy", "one_variant", one);
  p.difficulty[0].push_back(fixture::EnemyGroup{});
  fixture::ByteVec two = fixture::BuildEnemyPackage(p);
  two.push_back(1 | (1 << 2));  // difficulty 1, variant 1
  Write("enemy", "two_variants", two);
  for (auto& d : p.difficulty) d[0].motion_end = false;
  fixture::ByteVec bad = fixture::BuildEnemyPackage(p);
  bad.push_back(0);
  Write("enemy", "no_motion_end", bad);
}

// Helicopter packages (the last byte is the difficulty): type 400 with think tables, type 310 at
// difficulty 5, and one cut short before its think tables.
void HeliPackages() {
  fixture::HeliPackage p;
  p.think[0] = fixture::ThinkRows::All(30);
  p.think[20] = fixture::ThinkRows::All(5);
  fixture::ByteVec heli = fixture::BuildHeliPackage(p);
  heli.push_back(1);
  Write("heli_package", "type400", heli);
  p.variant = 1;
  fixture::ByteVec v310 = fixture::BuildHeliPackage(p);
  v310.push_back(5);
  Write("heli_package", "type310", v310);
  p.chunk_count = 16;
  p.object_size = 128;
  fixture::ByteVec cut = fixture::BuildHeliPackage(p);
  cut.push_back(0);
  Write("heli_package", "no_think_tables", cut);
}

// Enemy set files: an area without sets, spawn and withdraw sets with a switch placement, two
// offsets naming one record.
void EnemySets() {
  Write("enemy_set", "empty", fixture::BuildEnemySetFile({}));
  fixture::EnemySetFile f;
  f.area_enemies = {10000, 20412};
  fixture::EnemySetRecord spawn{.id = 3, .max_active = 2, .extent = {10, 10, 10}};
  spawn.enemies = {fixture::EnemyPlacement{.enemy = 0}, fixture::EnemyPlacement{.enemy = 1, .delay = 30, .spread = 2}};
  fixture::EnemySetRecord withdraw{.id = 9, .kind = 1, .extent = {-5, 4, 5}};
  withdraw.enemies = {fixture::EnemyPlacement{.enemy = 3, .delay = -1}};
  f.sets = {spawn, withdraw};
  fixture::ByteVec two = fixture::BuildEnemySetFile(f);
  Write("enemy_set", "two_sets", two);
  // The second record's offset word names the first record: refused, since the table writes into
  // both.
  const u32 offsets = 16 + fixture::kEnemySetOffsetsAt;
  std::memcpy(two.data() + offsets + 4, two.data() + offsets, 4);
  Write("enemy_set", "shared_record", two);
}

// Stage definition packages: stage data with all death heights, without any, cut short.
void StageDefinitions() {
  fixture::StageDataSpec data;
  data.gravity = -0.002f;
  data.floor_damage = 5;
  data.death_heights.assign(17, -80.0f);
  Write("stage_def", "all_heights", fixture::StageDefPackage(data));
  data.death_heights = {-10.0f, -20.0f};
  Write("stage_def", "two_heights", fixture::StageDefPackage(data));
  data.death_heights.clear();
  Write("stage_def", "no_heights", fixture::StageDefPackage(data));
  Write("stage_def", "no_stage_data", fixture::StageDefPackage(std::nullopt));
}

// Event scripts: flow and screen commands with captions and names, one with several modules and
// caption blocks, and the smallest.
void EventScripts() {
  evdfix::Script s;
  s.events = {{.id = 7, .fadeIn = 10, .fadeOut = 10}, {.id = 9, .camera = 1, .module = 1}};
  s.modules = {{{0, 0x05020002, {0, 0, 0, 20}}, {0, 0x05080009, {0, 2, 20, 2}}, {3, 0x00050005, {1}},
                {5, 0x05FF0001, {}}, {30, 0x05020003, {0, 0, 0, 10}}},
               {{1, 0x00060006, {}}}};
  s.names = {{"ev.est", "ev.tlx"}};
  s.captions = {{evdfix::kEnglish, {{.frame = 2, .string = 1, .length = 30, .always = 1, .x = 40, .y = 380}}},
                {evdfix::kJapanese, {{.frame = 4, .string = 2, .length = 5}}}};
  Write("event_script", "flow_and_screen", evdfix::File(s));
  evdfix::Script small;
  small.events = {{.id = 1}};
  Write("event_script", "empty_event", evdfix::File(small));
}

// System data blocks as a card holds them: all zero, a played game's block, and one that breaks
// the rules (a button code of 12, a best record's seconds of 75).
void SaveData() {
  ByteVec zero(1024, 0);
  Write("savedata", "zero", zero);
  ByteVec played(1024, 0);
  const u8 keys[8] = {3, 0, 2, 1, 5, 7, 8, 4};
  std::memcpy(played.data() + 2, keys, 8);
  played[15] = 0xA0;  // subtitles and stereo
  played[16] = 1;
  played[17] = 1;
  played[18] = 0xF0;  // screen offset -16
  played[20] = 2;
  played[21] = 70;
  played[23] = 23;
  for (u32 i = 27; i < 27 + 128; i += 3) played[i] = 1;
  for (u32 b = 0; b < 24; ++b) {
    u8* area = played.data() + 160 + 12 * b;
    area[0] = 59, area[2] = 59, area[4] = 99, area[6] = 3, area[8] = static_cast<u8>(b);
    u8* crnt = played.data() + 448 + 24 * b;
    crnt[4] = 99, crnt[5] = 59, crnt[6] = 59, crnt[7] = 99, crnt[8] = 8;
    for (u32 i = 12; i < 20; ++i) crnt[i] = 2;
    crnt[20] = 3, crnt[21] = 3, crnt[22] = 1, crnt[23] = 1;
  }
  Write("savedata", "played", played);
  ByteVec bad = played;
  bad[4] = 12;
  bad[160 + 12 * 5 + 2] = 75;
  Write("savedata", "bad", bad);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  g_dir = argv[1];
  ee::InitAddressSpace();
  ee::RunOnEeStack([] {
    Containers();
    Textures();
    SoundBanks();
    Trees();
    Shapes();
    Scripts();
    Cards();
    Fonts();
    Motions();
    Collisions();
    Archives();
    SoundMaps();
    Packages();
    Models();
    Arrangements();
    StageAreas();
    PlayerPackages();
    EnemyPackages();
    EnemySets();
    HeliPackages();
    StageDefinitions();
    EventScripts();
    SaveData();
  });
  return 0;
}
