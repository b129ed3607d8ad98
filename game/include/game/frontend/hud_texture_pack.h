// The HUD texture pack: eight image slots pointed at the texture containers of the resident pack.
#pragma once
#include "ee/types.h"
#include "game/comp_file.h"

extern void* buff_ashvel;  // spinning coin, 4 x 4 cells
extern void* buff_suuji;   // digits 0 to 9
extern void* buff_moji;    // letters of the kill-chain balls
extern void* buff_homura;  // kill-chain flame, 8 x 2 cells
extern void* buff_tama;    // kill-chain ball
extern void* buff_boss;    // boss gauge sheet
extern void* buff_hpfire;  // hit-point flame, 8 x 2 cells
extern void* buff_hpbase;  // parts sheet: base, slash and scroll gauges, kunai, spark

// The file the resident pack is unpacked from, which names what its textures refuse.
inline constexpr const char* kHudTexturePackFile = COMP_STATIONED_ARCHIVE;

// Points the eight slots at the pack's image chunks in order. The pack is a heap copy; when it is
// null or its eight chunks do not lie inside the copy, every slot is null.
void SeparateTextureData(void* pack);
// The same over a pack of a known size.
void SeparateTextureData(void* pack, u32 size);
