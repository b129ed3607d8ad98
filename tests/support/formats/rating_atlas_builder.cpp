// Writer of the rating screen's atlas and stage picture packages.
#include "support/formats/rating_atlas_builder.h"

#include <algorithm>
#include <cstdio>

#include "support/formats/archive_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"

namespace ratingfix {

namespace {

// Paints paletted test pictures in plain colours that tell which cell, stage or gallery picture is
// on screen, and packs them under the file names of the screens. The colour functions give
// 0xRRGGBB values, Rgba turns them into palette entries, and Package wraps the finished surfaces.
// RatingFiles and ExtrasFiles pair packages with names, while OptionArchive stores its packages in
// one archive. Nothing is kept between calls, so the same arguments describe the same pictures.
constexpr u32 kAtlas = kAtlasSize, kCell = kAtlasCell, kColumns = kAtlas / kCell, kPicture = 8;

texfix::Rgba Rgba(u32 rgb) {
  return {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb), 0x80};
}

// All surfaces go into a single texture container, so several of them become surfaces of texture 0
// and not separate textures.
fixture::ByteVec Package(const std::vector<texfix::PvrFile>& surfaces, const std::vector<fixture::ByteVec>& extra) {
  std::vector<fixture::ByteVec> chunks;
  for (const texfix::PvrFile& s : surfaces) chunks.push_back(texfix::VtsfChunk(s));
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer(chunks)};
  if (!extra.empty()) p.extra = extra;
  return fixture::BuildModelPackage(p);
}

}  // namespace

u32 CellColour(int cell) {
  // Wraps the number like the one-byte pixels do, so cell 256 has the colour of cell 0.
  const u32 i = static_cast<u32>(cell) & 0xFF;
  // Red takes the number modulo 8, green the next base-8 digit and blue the rest, so no two cells
  // share a colour. Cell 75 splits into 3, 1 and 1 and gives 0x703050.
  return (16 + (i % 8) * 32) << 16 | (16 + (i / 8 % 8) * 32) << 8 | (16 + (i / 64) * 64);
}

// Stage colours keep their blue channel off the atlas cells' values (16 + 64k).
u32 StageColour(int stage) { return 0x200000u + static_cast<u32>(stage) * 0x000C00u + 0x28u; }

std::string StagePackageName(int stage) {
  static const char* const kNumbers[kStages] = {"11", "12", "21", "22", "31", "32", "41", "42", "51",
                                                "52", "61", "62", "71", "72", "81", "82", "90"};
  // The stage indexes the table unchecked and must lie in 0 to 16.
  return std::string("s_s000") + kNumbers[stage] + ".tlx";
}

fixture::ByteVec AtlasPackage(const std::vector<fixture::ByteVec>& extra) {
  std::vector<texfix::Rgba> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = Rgba(CellColour(i));
  std::vector<u8> image(kAtlas * kAtlas);
  for (u32 y = 0; y < kAtlas; ++y) {
    // A pixel holds its cell's number, which is also its palette index: x 40, y 70 lies in column
    // 1 of row 2, cell 2 * 16 + 1 = 33.
    for (u32 x = 0; x < kAtlas; ++x) image[y * kAtlas + x] = static_cast<u8>((y / kCell) * kColumns + x / kCell);
  }
  return Package({texfix::Native8(kAtlas, kAtlas, palette, image)}, extra);
}

fixture::ByteVec StagePackage(int stage) {
  const std::vector<texfix::Rgba> palette(256, Rgba(StageColour(stage)));
  return Package({texfix::Native8(kPicture, kPicture, palette, std::vector<u8>(kPicture * kPicture, 0))}, {});
}

std::vector<std::pair<std::string, fixture::ByteVec>> RatingFiles() {
  std::vector<std::pair<std::string, fixture::ByteVec>> files;
  files.emplace_back("sec00000.tlx", AtlasPackage());
  files.emplace_back("sec99999.tlx", AtlasPackage());
  for (int s = 0; s < kStages; ++s) files.emplace_back(StagePackageName(s), StagePackage(s));
  return files;
}

// A 1024 x 512 surface of 32 x 32 blocks, block (bx, by) in atlas colour (by * 32 + bx) & 0xFF.
texfix::PvrFile OptionSurface() {
  std::vector<texfix::Rgba> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = Rgba(CellColour(i));
  std::vector<u8> image(kOptionWidth * kOptionHeight);
  for (u32 y = 0; y < kOptionHeight; ++y) {
    // There are 512 blocks but only 256 byte values, so the lower half repeats the upper: block
    // (0, 8) is number 256 and gets colour 0 again. A colour alone does not tell the halves apart.
    for (u32 x = 0; x < kOptionWidth; ++x) image[y * kOptionWidth + x] = static_cast<u8>((y / 32) * 32 + x / 32);
  }
  return texfix::Native8(kOptionWidth, kOptionHeight, palette, image);
}

fixture::ByteVec OptionPagePackage(u32 rgb) {
  // Every palette entry has the page's colour, so the pixel values do not affect the picture.
  const std::vector<texfix::Rgba> palette(256, Rgba(rgb));
  return Package({texfix::Native8(kOptionWidth, kOptionHeight, palette,
                                  std::vector<u8>(kOptionWidth * kOptionHeight, 0))},
                 {});
}

fixture::ByteVec OptionArchive(bool pictures, bool pages) {
  bdafix::Archive archive;
  if (pictures) archive.Stored("option.tlx", Package({OptionSurface(), OptionSurface()}, {}));
  if (pages) {
    archive.Stored("option_pos.tlx", OptionPagePackage(kOptionPositionColour));
    archive.Stored("option_col.tlx", OptionPagePackage(kOptionColourColour));
  }
  return archive.Build();
}

// Only green changes with the picture: number 19 gives 0x60B848. Blue 0x48 keeps these colours
// apart from the atlas cells and the stages. Past picture 27 the step would carry into red.
u32 GalleryColour(int picture) { return 0x602000u + static_cast<u32>(picture) * 0x000800u + 0x48u; }

fixture::ByteVec GalleryPackage(int picture) {
  const std::vector<texfix::Rgba> palette(256, Rgba(GalleryColour(picture)));
  return Package({texfix::Native8(kPicture, kPicture, palette, std::vector<u8>(kPicture * kPicture, 0))}, {});
}

fixture::ByteVec StageBackgroundPackage(int picture) {
  std::vector<texfix::Rgba> palette(256, Rgba(0));
  palette[0] = Rgba(StageColour(2 * picture));
  // The last background, picture 8, would need stage 17, which does not exist; the limit gives it
  // stage 16 again, so both its halves look the same.
  palette[1] = Rgba(StageColour(std::min(2 * picture + 1, kStages - 1)));
  std::vector<u8> image(2 * kPicture * kPicture);
  for (u32 y = 0; y < kPicture; ++y) {
    for (u32 x = 0; x < 2 * kPicture; ++x) image[y * 2 * kPicture + x] = x < kPicture ? 0 : 1;
  }
  return Package({texfix::Native8(2 * kPicture, kPicture, palette, image)}, {});
}

std::vector<std::pair<std::string, fixture::ByteVec>> ExtrasFiles() {
  std::vector<std::pair<std::string, fixture::ByteVec>> files;
  files.emplace_back("exe00000.tlx", AtlasPackage());
  char name[16];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(name, sizeof name, "ex_%05d.tlx", 100 + i);
    files.emplace_back(name, GalleryPackage(i));
  }
  for (int i = 0; i < 9; ++i) {
    // Picture i is named by 10 * (i + 1), from 10 to 90, which stays clear of the gallery's 100 to
    // 119.
    std::snprintf(name, sizeof name, "ex_%05d.tlx", 10 * (i + 1));
    files.emplace_back(name, StageBackgroundPackage(i));
  }
  return files;
}

}  // namespace ratingfix
