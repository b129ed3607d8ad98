// The player's stocks carried from one stage's player to the next: the 20-byte block the game
// system keeps between stages.
#pragma once
#include <cstddef>

#include "ee/types.h"

struct SPlayerConfig {
  s32 life;
  s32 second;
  s32 bullet;     // bullet stock
  u8 spellType;
  u8 pad[3];
  s32 spell;      // spell stock
};
static_assert(sizeof(SPlayerConfig) == 20);
static_assert(offsetof(SPlayerConfig, spellType) == 12 && offsetof(SPlayerConfig, spell) == 16);
