// The rating screen's packages: "sec00000.tlx" (stage-clear form) and "sec99999.tlx" (total form),
// whose texture 0 is the layout atlas, and the stage title packages "s_s000NN.tlx", whose texture
// 0 is the stage picture. The atlas is 512 x 512, 16 x 16 cells of 32 x 32 texels, cell i at
// ((i % 16) * 32, (i / 16) * 32), each cell one plain colour of its own (CellColour), so that a
// picture shows which part lies where. The stage pictures are 8 x 8 in StageColour.
// The option menu's archive "option.bda" holds "option.tlx", whose texture 0 has two 1024 x 512
// surfaces (the texel rectangles of the menu's layout tables lie on them as the table file
// describes), each in 32 x 32 blocks of atlas colours, block (bx, by) in CellColour((by * 32 + bx)
// & 0xFF); and the picture pages "option_pos.tlx" and "option_col.tlx", 1024 x 512 surfaces in one
// plain colour each (the page shows texels 0, 0 to 640, 448).
// Written for the rating screen's tests and by the data tool for the demo disc.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace ratingfix {

inline constexpr int kStages = 17;
inline constexpr u32 kAtlasSize = 512, kAtlasCell = 32;

// 0xRRGGBB of atlas cell 0-255 and of stage picture 0-16 (all different).
u32 CellColour(int cell);
u32 StageColour(int stage);

// "s_s00011.tlx" ... "s_s00090.tlx" for the stages 0 to 16.
std::string StagePackageName(int stage);

// The atlas package; extra chunks (the top-rank effect first) go into its extension data.
fixture::ByteVec AtlasPackage(const std::vector<fixture::ByteVec>& extra = {});
fixture::ByteVec StagePackage(int stage);

// Every package of the screen by file name: the two atlas packages and the 17 stage packages.
std::vector<std::pair<std::string, fixture::ByteVec>> RatingFiles();

inline constexpr u16 kOptionWidth = 1024, kOptionHeight = 512;
inline constexpr u32 kOptionPositionColour = 0x30A050, kOptionColourColour = 0xA03050;

// "option.bda": with `pictures` the atlas package "option.tlx", with `pages` the two page packages.
fixture::ByteVec OptionArchive(bool pictures = true, bool pages = true);

// The extras screen: "exe00000.tlx" (texture 0 the cell atlas above), the gallery pictures
// "ex_00100.tlx" to "ex_00119.tlx" (8 x 8 in GalleryColour) and the stage backgrounds
// "ex_00010.tlx" to "ex_00090.tlx" (16 x 8: the even stage's half in StageColour(2k) on the left,
// the odd stage's on the right).
u32 GalleryColour(int picture);
fixture::ByteVec GalleryPackage(int picture);
fixture::ByteVec StageBackgroundPackage(int picture);
std::vector<std::pair<std::string, fixture::ByteVec>> ExtrasFiles();

}  // namespace ratingfix
