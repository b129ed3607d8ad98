// Start-up resources: the font archive into the simple font service, the two system message
// tables, the file service and decoder through the frame loop, and the start-up that ends
// cleanly when a resource is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/zdfs_service.h"
#include "support/game/boot_run.h"
#include "veldra/vd_simple_font.h"

namespace {

using gametest::BootRun;

TEST(GameResources, StartUpLoadsTheFontAndTheMessageTables) {
  BootRun run;
  run.frame_limit = 3;
  static bool font, service, loaded, decoded;
  static u32 handle_e, handle_j;
  static std::string english, japanese;
  font = service = loaded = decoded = false;
  run.after_frame = [](u32 n) {
    if (n == 1) {
      font = gameSystem->IsFontServiceStarted() && VdGetSimpleFontService() != nullptr;
      handle_e = gameSystem->GetSotHandleE();
      handle_j = gameSystem->GetSotHandleJ();
      const char* e = GetSotString(1, 'E');
      const char* j = GetSotString(1, 'J');
      english = e ? e : "";
      japanese = j ? j : "";
      service = gameSystem->GetFileService() && gameSystem->GetDecodeServer();
      PrintSimpleTextLine("TEXT", 10.0f, 10.0f, 0x80808080);
    }
    if (n == 3) {
      // The frame loop serves both queues: a file loaded and an entry decoded.
      void* image = nullptr;
      loaded = ZdfsFileLoad("/data", "font.bda", &image) == 1;
      if (loaded) {
        CompFile archive(image);
        void* sjis = nullptr;
        const u32 n = archive.GetFile(&sjis, "sjis.fon", 1);
        const fixture::ByteVec want = bootfix::FontEntry("sjis.fon");
        decoded = n == want.size() && std::memcmp(sjis, want.data(), n) == 0;
        if (sjis) FreeHeap(&sjis);
        FreeHeap(&image);
      }
    }
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.frames, 3u);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(font);
  EXPECT_TRUE(service);
  EXPECT_EQ(handle_e, 1u);
  EXPECT_EQ(handle_j, 2u);
  EXPECT_EQ(english, "Now loading.");
  EXPECT_EQ(japanese, "Yomikomichuu.");
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(decoded);
  // Shut down: the font service is stopped with the game system.
  EXPECT_EQ(VdGetSimpleFontService(), nullptr);
}

TEST(GameResources, TheFrameLoopServesFileRequestsAndBackgroundDecodes) {
  BootRun run;
  run.frame_limit = 12;
  static s32 id;
  static u32 decode_id;
  static void* image;
  static char* sjis;
  static CompFile* archive;
  static bool file_done, decode_done;
  file_done = decode_done = false;
  image = nullptr;
  sjis = nullptr;
  run.after_frame = [](u32 n) {
    if (n == 1) id = FileLoadRequest("/data", "font.bda", &image);
    if (n > 1 && !file_done && CheckFileLoadEnd(static_cast<u32>(id))) {
      file_done = image != nullptr;
      archive = new CompFile(image);
      decode_id = EntryBGDecode(archive, static_cast<u32>(archive->SearchIndex("sjis.fon", 0)),
                                reinterpret_cast<void**>(&sjis));
    }
    if (file_done && !decode_done && CheckBackGroundDecodeComplete(decode_id)) {
      decode_done = sjis != nullptr && archive->GetOriginalSize(0) > 0;
      void* block = sjis;
      if (block) FreeHeap(&block);
      delete archive;
      FreeHeap(&image);
    }
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(file_done);
  EXPECT_TRUE(decode_done);
}

TEST(GameResources, AMissingResourceIsReported) {
  struct Case {
    const char* file;
    bool starts;
    const char* message;
  } cases[] = {
      {"font.bda", false, "font.bda could not be loaded."},
      {"sysmes_j.sot", true, "sysmes_j.sot could not be loaded."},
      {"sysmes_e.sot", true, "sysmes_e.sot could not be loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    bootfix::BootDisc disc;
    disc.omit_resources = {c.file};
    BootRun run(disc);
    run.frame_limit = 1;
    const gametest::BootResult r = run.Run();
    // Either way the run ends with exit status 1: without the font it cannot start, without a
    // message table it runs on but has met a file it could not load.
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.frames, c.starts ? 1u : 0u);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(gameSystem, nullptr);
    EXPECT_EQ(VdGetSimpleFontService(), nullptr);
  }
}

}  // namespace
