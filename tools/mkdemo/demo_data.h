// The demo disc's contents: stage 1, area 0, local 0 with its resident archive, stage data, sound
// banks, player and enemy set, composed from the format writers; and the scripted walk.
#pragma once
#include <string>
#include <vector>

#include "support/formats/sound_builder.h"
#include "support/formats/stage_volume_builder.h"

namespace demo {

// The area ma01_00_00: arrangement and extended package (ground model, texture, collision).
fixture::StageAreaSpec DemoArea();
// The stage-title package of stage 1: the title board and the camera flight under it.
fixture::ByteVec DemoTitlePackage();
// The title hub's package: texture 0 with the title's atlas (surface 0) and its logo (surface 1).
fixture::ByteVec TitleHubPackage();
// The screens' sound bank "se_stat_sys.tlt" and the title theme "maintheme_2.adx".
std::vector<isofix::IsoFile> TitleHubFiles();
// Puts the screens' bank and its sound numbers into the SE map, ahead of the other banks.
void AddScreenSounds(fixture::SeMap* map);
// "player00.tld": character 0 with a motion for every motion id.
fixture::PlayerPackage DemoPlayer();
// Every file of the volume besides the boot disc's start-up resources.
std::vector<isofix::IsoFile> DemoVolumeFiles();
// "walk.input": the controller script of the demo run.
std::string WalkScript();
// Writes the demo disc under `out`: the program's modules, the volume (an ISO 9660 image, or a
// folder when `folder`) and "walk.input". False with a message on a write failure.
bool WriteDemoDisc(const std::string& out, bool folder, std::string* error);

}  // namespace demo
