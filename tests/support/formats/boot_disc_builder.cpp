// The boot disc writer.
#include "support/formats/boot_disc_builder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/formats/archive_builder.h"
#include "support/formats/font_builder.h"
#include "support/formats/iso_builder.h"
#include "support/formats/vib_preset_builder.h"

namespace bootfix {
namespace {
// Folder of the program on the disc.
constexpr const char* kProgramDir = "CORVANE";
// The volume (a folder) with its data folder.
constexpr const char* kVolumeDir = "CORVANE/ROFSSMP.CVM";
constexpr const char* kDataFolder = "DATA";
// Module bytes are never read by the stand-in; each file holds its own name.
std::string Upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF, which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

const std::vector<std::string>& ModuleFiles() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. The spelling here is the one that `omit` is compared with; upper case is applied only
  // to the path on the host.
  static const std::vector<std::string> files = {
      "module/IOPRP254.IMG", "module/sio2man.irx", "module/padman.irx",  "module/mcman.irx",
      "module/mcserv.irx",   "module/libsd.irx",   "module/sdrdrv.irx",  "module/modmidi.irx",
      "module/modmsin.irx",  "module/modhsyn.irx", "module/modsesq.irx", "module/modsein.irx",
      "driver/mrdrv.irx",    "driver/cri_adxi.irx"};
  return files;
}

const std::vector<std::string>& ResourceFiles() {
  static const std::vector<std::string> files = {"font.bda", "sysmes_e.sot", "sysmes_j.sot", "preset.vib"};
  return files;
}

fixture::ByteVec FontEntry(const std::string& name) {
  constexpr u32 kGradation = 16;
  const u32 bits = fontfix::GradationBits(kGradation);
  if (name == "ansi.fon") {
    std::vector<fontfix::Glyph> ascii;
    // The loop number is passed to Pattern as its last argument, so the glyph at index n is made
    // from number n.
    for (u32 n = 0; n < 210; ++n) ascii.push_back(fontfix::Glyph::Pattern(12, 24, bits, n));
    return fontfix::AsciiFontBlock(12, 24, kGradation, ascii);
  }
  if (name == "sjis.fon") {
    fontfix::SjisFont sjis{24, 24, kGradation};
    // The three ranges take pattern numbers 0 to 3, 4 to 7 and 8 to 11, so no number is used twice
    // within this font.
    for (u32 n = 0; n < 4; ++n) {
      sjis.first.push_back(fontfix::Glyph::Pattern(24, 24, bits, n));
      sjis.from_88.push_back(fontfix::Glyph::Pattern(24, 24, bits, n + 4));
      sjis.from_90.push_back(fontfix::Glyph::Pattern(24, 24, bits, n + 8));
    }
    return sjis.Build();
  }
  // One font object serves both remaining entries, so the glyph block and the table describe the
  // same single glyph for code 0xF040. A name that matches no entry falls through to an empty
  // result.
  const fontfix::GaijiFont gaiji{kGradation, {{0xF040, fontfix::Glyph::Pattern(24, 24, bits, 20)}}};
  if (name == "gaiji.fon") return gaiji.Block();
  if (name == "gaiji_t.tbl") return gaiji.Table();
  return {};
}

fixture::ByteVec ResourceFile(const std::string& name) {
  if (name == "font.bda") {
    bdafix::Archive a;
    // This is the one entry added through Packed, and its archive name ends in ".cmp" while the
    // bytes come from the "sjis.fon" entry. The other three are stored under the names FontEntry
    // knows.
    a.Packed("sjis.cmp", FontEntry("sjis.fon"), ".fon");
    a.Stored("ansi.fon", FontEntry("ansi.fon"));
    a.Stored("gaiji.fon", FontEntry("gaiji.fon"));
    a.Stored("gaiji_t.tbl", FontEntry("gaiji_t.tbl"));
    return a.Build();
  }
  if (name == "sysmes_e.sot") return sotfix::Table({{'E', 1, "Now loading."}});
  if (name == "sysmes_j.sot") return sotfix::Table({{'J', 1, "Yomikomichuu."}});
  if (name == "preset.vib") {
    // One short preset: a light pulse of the large motor over a tap of the small one.
    fixture::VibPresetFile presets;
    presets.Add({1, {{4, 1, 0}}, {{0, 96, 0}, {8, 0, 0}}});
    return presets.Build();
  }
  return {};
}

namespace {

bool WriteHostFile(const std::filesystem::path& path, const std::vector<u8>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // test also covers a path that could not be opened.
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

// Modules are written before the volume is looked at, so a call that fails later can leave a
// partly written disc. `error` is dereferenced on failure without a null test, so it has to point
// at a string.
bool BootDisc::Write(const std::string& root, std::string* error) const {
  namespace fs = std::filesystem;
  // The error_code overloads report trouble here instead of throwing, and a folder that already
  // exists is not an error for create_directories.
  std::error_code ec;
  fs::create_directories(fs::path(root) / kProgramDir, ec);
  if (ec) {
    *error = "cannot make " + root + ": " + ec.message();
    return false;
  }
  for (const std::string& file : ModuleFiles()) {
    // The match is exact and made before upper-casing: "module/libsd.irx" leaves out
    // CORVANE/MODULE/LIBSD.IRX, while the upper-case spelling would match nothing.
    if (std::find(omit.begin(), omit.end(), file) != omit.end()) continue;
    const fs::path path = fs::path(root) / kProgramDir / Upper(file);
    // The result is not tested at once; the check after the write covers both the folder and the
    // file.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file << '\n';
    if (ec || !out) {
      *error = "cannot write " + path.string();
      return false;
    }
  }
  // With no volume wanted the work ends here. Volume files given as well contradict that request
  // and are reported rather than silently dropped.
  if (no_volume) {
    if (volume_files.empty()) return true;
    *error = "volume files given without a volume";
    return false;
  }
  // The volume's files: the start-up resources, the given files, and the empty data folder.
  std::vector<isofix::IsoFile> files;
  for (const std::string& file : ResourceFiles()) {
    if (std::find(omit_resources.begin(), omit_resources.end(), file) != omit_resources.end()) continue;
    files.push_back({file, ResourceFile(file)});
  }
  // Given files follow the resources, so in the folder form one that has a resource's name is
  // written second and replaces it.
  for (const auto& [name, bytes] : volume_files) files.push_back({name, std::vector<u8>(bytes.begin(), bytes.end())});
  const fs::path volume = fs::path(root) / kVolumeDir;
  if (volume_image) {
    // In the image form the data folder has to be an entry of its own, marked by the trailing
    // slash, because no host folder is made for it.
    files.push_back({std::string(kDataFolder) + "/", {}});
    isofix::IsoImage image;
    image.files = std::move(files);
    return image.Write(volume.string(), error);
  }
  // This makes the volume folder and its data folder in one call, before any file is written. No
  // other subfolder is made, so the names in `volume_files` should be plain file names at the
  // volume root.
  fs::create_directories(volume / kDataFolder, ec);
  if (ec) {
    *error = "cannot make " + volume.string() + ": " + ec.message();
    return false;
  }
  for (const isofix::IsoFile& f : files) {
    if (!WriteHostFile(volume / f.path, f.data, error)) return false;
  }
  return true;
}

}  // namespace bootfix
