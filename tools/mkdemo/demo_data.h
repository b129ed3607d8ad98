// The demo disc's contents: stage 1, area 0, local 0 with its resident archive, stage data, sound
// banks, player and enemy set; the road of the whole demo (the boot and end pictures, the movie
// events with their movies and captions, stage 2's areas 2 and 3, the rating screen's music),
// composed from the format writers; and the scripted walk and the whole run's input.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/formats/sound_builder.h"
#include "support/formats/stage_volume_builder.h"

namespace demo {

// The area maSS_AA_00 (the hall): arrangement and extended package (ground model, texture,
// collision).
fixture::StageAreaSpec DemoArea(u8 stage, u8 area);
// A stage-title package: the title board ("STAGE N" over the area's name) and `flights` copies of
// the camera flight under it (motion n for the areas whose title shows over camera n).
fixture::ByteVec DemoTitlePackage(std::string_view heading, std::string_view name, u32 flights);
// The title hub's package: texture 0 with the title's atlas (surface 0) and its logo (surface 1).
fixture::ByteVec TitleHubPackage();
// The screens' sound bank "se_stat_sys.tlt" and the title theme "maintheme_2.adx".
std::vector<isofix::IsoFile> TitleHubFiles();
// Puts the screens' bank and its sound numbers into the SE map, ahead of the other banks.
void AddScreenSounds(fixture::SeMap* map);
// "player00.tld": character 0 with a motion for every motion id.
fixture::PlayerPackage DemoPlayer();
// Motions of the figure for the enemies' motion ids 0 to 35 (the shared enemy states), the run
// moving the root `run_step` a frame.
std::vector<fixture::ByteVec> EnemyFigureMotions(f32 run_step);
// The enemy sets of stages 2-2 and 2-3 and the enemies' packages (demo_enemies.cpp).
std::vector<isofix::IsoFile> RoadEnemyFiles();
// Stage 2-3's arena: the hall without its exit, cleared by the boss's death.
fixture::StageAreaSpec ArenaArea(u8 stage, u8 area);
// Every file of the volume besides the boot disc's start-up resources.
std::vector<isofix::IsoFile> DemoVolumeFiles();
// The files of the volume the top-level screens read besides the boot disc's start-up resources,
// as DemoVolumeFiles has them: the boot notice "rating.tlx" and the end picture "demoend.tlx",
// the resident archive "system.bda" (the logos, the title hub's package, ...), the screens' sound
// bank "se_stat_sys.tlt" and the title theme "maintheme_2.adx".
std::vector<isofix::IsoFile> ScreenFiles();
// "walk.input": the controller script of the stage 1-0 walk.
std::string WalkScript();
// The demo road's files (demo_road.cpp): "rating.tlx", "demoend.tlx", the four movie events with
// their movies and two caption tables, the areas 2-2 and 2-3 with their empty enemy sets and
// "stage_clear.adx".
std::vector<isofix::IsoFile> RoadVolumeFiles();
// The pictures of the end-of-demo screen: the boot notice "rating.tlx" and the end picture
// "demoend.tlx" (demo_road.cpp).
std::vector<isofix::IsoFile> NoticeFiles();
// The HUD texture pack "cell0.cnk" with its digits, letters and gauge names lettered
// (demo_hud.cpp) in kHudInk (0xRRGGBB).
inline constexpr u32 kHudInk = 0xFFFFFF;
fixture::ByteVec HudPack();
// The rating screen's atlas package, its cells lettered in kRatingInk (demo_rating.cpp).
inline constexpr u32 kRatingInk = 0xFFFFFF;
fixture::ByteVec RatingAtlasPackage();
// The stage areas' music and ambience streams (demo_music.cpp).
std::vector<isofix::IsoFile> StageMusicFiles();
// Stage 2's title package, for its entry in "system.bda".
fixture::ByteVec RoadTitlePackage();
// The areas of the road: stage 2, areas 2 and 3.
std::vector<fixture::StageAreaSpec> RoadAreas();
// "demo.input": the controller script of the whole run, from power-on to the end-of-demo screen;
// `sequence_start` is the frame the game sequence is made in (the full run's by default), so that
// a run started at the sequence can play the same script shifted.
std::string DemoInput();
std::string DemoInput(long sequence_start);
// The controller script of stage 2-3 started alone (`--stage 2,3`): the fight with its boss.
std::string BossFightInput();
// Writes the demo disc under `out`: the program's modules, the volume (an ISO 9660 image, or a
// folder when `folder`) and the controller scripts "walk.input", "demo.input" and
// "sequence70.input" (DemoInput(0)). False with a message on a write failure.
bool WriteDemoDisc(const std::string& out, bool folder, std::string* error);

}  // namespace demo
