// Model packages: header words turned into list numbers, the index rules of the getters, refused
// images, and malformed texture tables refused before any word of the package is rewritten.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;
using tltest::EffectScene;

// Package images are assembled in memory, loaded through TlMultiModelData and then checked twice:
// through the getters, and in the image itself, because Load rewrites words in place. A test fills
// a fixture::ModelPackage, BuildModelPackage turns it into bytes, and EeImage holds the copy that
// Load works on. Offsets are taken from bytes as they were before loading and then used to find
// the same words in the loaded image. The getters hand out pointers into the image as well as
// created objects, so the image is declared before the package and outlives it.
class ModelPackage : public EffectScene {};

// Reads from the built bytes, not from a loaded image. The copy through memcpy allows an offset of
// any alignment; the caller must keep at + 4 within the vector.
u32 ReadWord(const ByteVec& b, u32 at) {
  u32 v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Word i of the header chunk's data.
u32 HeaderWord(const EeImage& img, const ByteVec& bytes, u32 i) {
  // The data start after a 16-byte chunk header, so word 2 lies 16 + 8 = 24 bytes past the start
  // of the chunk.
  return img.Word(fixture::ArchiveChunkOffset(bytes, 0, 0) + 16 + 4 * i);
}

// A header word that is not -1 only says that a list is present. Load replaces it with the list's
// number in the archive.
TEST_F(ModelPackage, PresentWordsBecomeListNumbersInHeaderOrder) {
  fixture::ModelPackage p;
  p.models = tltest::Repeat(tltest::Model(), 2);
  p.motions = tltest::Repeat(tltest::Motion(), 3);
  p.words = std::vector<s32>{2, 5, -1, 7, -1};  // id 2; models, no textures, motions, no extra data
  const ByteVec bytes = fixture::BuildModelPackage(p);
  EeImage img(bytes);
  TlMultiModelData pkg;
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  // List 0 is the header itself, so the first present word (5, models) becomes 1 and the next
  // present one (7, motions) becomes 2. The absent texture list takes no number, and word 0 stays
  // the id.
  const s32 want[] = {2, 1, -1, 2, -1};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(static_cast<s32>(HeaderWord(img, bytes, i)), want[i]) << i;
  EXPECT_EQ(pkg.GetID(), 2u);
  EXPECT_EQ(pkg.GetModelNum(), 2u);
  EXPECT_EQ(pkg.GetMotionNum(), 3u);
  EXPECT_EQ(pkg.GetTextureListNum(), 0u);
  EXPECT_EQ(pkg.GetExtDataNum(), 0u);
  EXPECT_EQ(pkg.GetModel(1)->GetType(), VD_MODEL_TYPE_GRAVENOR);
  EXPECT_EQ(pkg.GetMotion(2)->GetType(), VD_MOTION_KIND_GRAVENOR);
  // Falling back to element zero needs an element: an absent list answers null even for index 0.
  EXPECT_EQ(pkg.GetTexture(0), nullptr);
}

TEST_F(ModelPackage, IndexOutOfRangeAnswersElementZero) {
  fixture::ModelPackage p;
  p.models = tltest::Repeat(tltest::Model(), 2);
  // With no textures or motions, the extra data become list 2, after the header (0) and the models
  // (1). The second chunk has no data, yet still counts as an element.
  p.extra = {fixture::Chunk("XDAT", std::vector<u8>{1, 2, 3, 4}), fixture::Chunk("YDAT", {})};
  const ByteVec bytes = fixture::BuildModelPackage(p);
  EeImage img(bytes);
  TlMultiModelData pkg;
  EXPECT_EQ(pkg.GetModel(0), nullptr);  // nothing read yet
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  VdModel* first = pkg.GetModel(0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(pkg.GetModel(1), first);
  // 2 is the first index past the end; -1 and 32767 cover the negative side and the top of the s16
  // range.
  for (s16 n : {s16{2}, s16{-1}, s16{32767}}) EXPECT_EQ(pkg.GetModel(n), first) << n;
  // Extra data are the chunks themselves, header included.
  EXPECT_EQ(pkg.GetExtData(1), img.Data() + fixture::ArchiveChunkOffset(bytes, 2, 1));
  // A negative index also falls back to the first chunk, here the one tagged XDAT.
  EXPECT_EQ(pkg.GetExtData(-3), img.Data() + fixture::ArchiveChunkOffset(bytes, 2, 0));
  EXPECT_EQ(pkg.GetMotion(0), nullptr);  // no motions
  EXPECT_EQ(pkg.GetExtraTexture(), nullptr);
}

// The extra texture is chosen by position and depends on whether the package has models, not on
// any mark in the texture.
TEST_F(ModelPackage, ExtraTextureIsTheLastWithModelsAndTheFirstWithout) {
  const ByteVec vtex = texfix::VtexContainer({tltest::Image(1)});
  for (bool models : {true, false}) {
    SCOPED_TRACE(models);
    fixture::ModelPackage p;
    if (models) p.models = {tltest::Model()};
    p.textures = tltest::Repeat(vtex, 3);
    EeImage img(fixture::BuildModelPackage(p));
    TlMultiModelData pkg;
    ASSERT_EQ(pkg.Load(img.Data()), 1);
    ASSERT_EQ(pkg.GetTextureListNum(), 3u);
    EXPECT_EQ(pkg.GetTexture(2)->_vd_num_surface, 1);
    // Of three textures, index 2 is expected with models and index 0 without.
    EXPECT_EQ(pkg.GetExtraTexture(), pkg.GetTexture(models ? 2 : 0));
  }
}

TEST_F(ModelPackage, ModelsThatCannotBeCreatedStayEmpty) {
  // Model 0: its renderer record lies far past the container (payload header size 0x231000);
  // model 1: a container without a payload word.
  ByteVec far = tltest::Model();
  const u32 head = 0x231000;
  // The patched word is the third of the payload: 16 bytes of chunk header, then 8 more.
  std::memcpy(far.data() + 16 + 8, &head, 4);
  fixture::ModelPackage p;
  p.models = std::vector<ByteVec>{far, fixture::Chunk("VMDL", {}), tltest::Model()};
  EeImage img(fixture::BuildModelPackage(p));
  veldratest::PrintCapture print;
  TlMultiModelData pkg;
  // A model that cannot be created does not fail the load. Its slot remains with type NONE, so
  // model 2 keeps its index.
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  EXPECT_EQ(pkg.GetModel(0)->GetType(), VD_MODEL_TYPE_NONE);
  EXPECT_EQ(pkg.GetModel(1)->GetType(), VD_MODEL_TYPE_NONE);
  EXPECT_EQ(pkg.GetModel(2)->GetType(), VD_MODEL_TYPE_GRAVENOR);
}

TEST_F(ModelPackage, SecondLoadKeepsTheSameObjects) {
  fixture::ModelPackage p;
  p.models = {tltest::Model()};
  p.motions = {tltest::Motion()};
  const ByteVec bytes = fixture::BuildModelPackage(p);
  EeImage img(bytes);
  TlMultiModelData pkg;
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  VdModel* model = pkg.GetModel(0);
  VdMotion* motion = pkg.GetMotion(0);
  // Taken after the first load, when the words are already converted. A second conversion would
  // treat list numbers as presence words and addresses as offsets, and would show up as a
  // difference here.
  const ByteVec once = img.Bytes();
  EXPECT_EQ(pkg.Load(img.Data()), 1);
  EXPECT_EQ(pkg.GetModel(0), model);
  EXPECT_EQ(pkg.GetMotion(0), motion);
  EXPECT_EQ(img.Bytes(), once);
}

// A refused load must leave the package as if nothing had been loaded: no id, no valid chunk image
// and no models.
TEST_F(ModelPackage, UnreadableImagesAreRefused) {
  fixture::ModelPackage refused;
  refused.tag = "TLDX";
  refused.models = {tltest::Model()};
  fixture::ModelPackage short_plain;
  short_plain.models = {tltest::Model()};
  short_plain.motions = {tltest::Motion()};
  short_plain.drop_lists = 1;
  fixture::ModelPackage short_ex;
  short_ex.extended = true;
  short_ex.models = {tltest::Model()};
  short_ex.extra = {fixture::Chunk("XDAT", {})};
  short_ex.drop_lists = 1;
  fixture::ModelPackage empty_fat;
  empty_fat.extended = true;
  empty_fat.empty_fat_list = true;
  fixture::ModelPackage short_header;
  // A plain header needs the id and four list words.
  short_header.words = std::vector<s32>{1, 0, -1, -1};  // four words of five
  ByteVec not_kdca = fixture::BuildModelPackage(short_plain);
  std::memcpy(not_kdca.data(), "KDCB", 4);
  struct Case {
    const char* what;
    ByteVec bytes;
  } cases[] = {
      {"header tagged TLDX", fixture::BuildModelPackage(refused)},
      {"not a KDCA image", not_kdca},
      {"plain, too few lists", fixture::BuildModelPackage(short_plain)},
      {"extended, too few lists", fixture::BuildModelPackage(short_ex)},
      {"empty texture FAT list", fixture::BuildModelPackage(empty_fat)},
      {"header shorter than its words", fixture::BuildModelPackage(short_header)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(k.bytes);
    TlMultiModelData pkg;
    // 0xFFFFFFFF is the id of an unloaded package, so the same value after Load shows that the
    // refused image's id was not kept.
    EXPECT_EQ(pkg.GetID(), 0xFFFFFFFFu);
    EXPECT_EQ(pkg.Load(img.Data()), 0);
    EXPECT_EQ(pkg.GetID(), 0xFFFFFFFFu);
    EXPECT_EQ(pkg.CheckChunkImage(), 0);
    EXPECT_EQ(pkg.GetModel(0), nullptr);
  }
  TlMultiModelData none;
  EXPECT_EQ(none.Load(nullptr), 0);
}

// An extended package of two textures: texture 0 of rows 0 and 1, texture 1 of row 2.
fixture::ModelPackage TwoTextures() {
  fixture::ModelPackage p;
  p.extended = true;
  p.id = 77;
  p.models = {tltest::Model()};
  p.records = std::vector<fixture::TextureRecord>{{{{"a.pvr", 0}, {"b.pvr", 1}}}, {{{"c.pvr", 2}}}};
  // Row i carries key i, and the name entries use the same numbers, so a row's index and its key
  // coincide until a test changes one of them.
  p.fat = std::vector<fixture::FatRow>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
  p.images = std::vector<ByteVec>{tltest::Image(1), tltest::Image(2), tltest::Image(3)};
  return p;
}

TEST_F(ModelPackage, ExtendedPackageBuildsTexturesFromItsRows) {
  const ByteVec bytes = fixture::BuildModelPackage(TwoTextures());
  EeImage img(bytes);
  TlMultiModelData pkg;
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  EXPECT_EQ(pkg.GetID(), 77u);
  ASSERT_EQ(pkg.GetTextureListNum(), 2u);
  EXPECT_EQ(pkg.GetTexture(0)->_vd_num_surface, 2);
  EXPECT_EQ(pkg.GetTexture(1)->_vd_num_surface, 1);
  EXPECT_EQ(pkg.GetExtraTexture(), pkg.GetTexture(1));
  // Rows: the name's address in texID_L, the surface's in texImageInfo; records hold addresses.
  const u32 fat = fixture::ArchiveChunkOffset(bytes, 3, 0) + 16 + 4;
  const u32 list = fixture::ArchiveChunkOffset(bytes, 1, 0);
  // Records vary in length with their number of names, so the second one's position is computed
  // from the records before it.
  const u32 rec1 = list + fixture::TextureRecordOffset(*TwoTextures().records, 1);
  // Rows are 12 bytes long, so row 1 starts at 12 and row 2 at 24. Within a row, texID_L is at 4
  // and texImageInfo at 8.
  EXPECT_STREQ(ee::Ptr<const char>(img.Word(fat + 12 + 4)), "b.pvr");
  auto* surface = ee::Ptr<VdTextureSurface>(img.Word(fat + 24 + 8));
  // Row 2 belongs to texture 1 and is its first surface, hence unit 0 of that texture.
  EXPECT_EQ(surface->_vd_texunit, pkg.GetTexture(1)->_vd_tu[0]);
  // The record's first word was an offset to its name entries. After loading it is their address,
  // 8 bytes past the record's start.
  EXPECT_EQ(img.Word(rec1), ee::Addr(img.Data() + rec1 + 8));
  ASSERT_NE(pkg.GetTexFatLink(), nullptr);  // made and owned by the package
}

// Load converts offsets to addresses in place, so a refusal halfway through would leave a table
// mixing both. The checks therefore have to finish before the first write.
TEST_F(ModelPackage, MalformedTextureTablesAreRefusedBeforeAnyWordChanges) {
  const fixture::ModelPackage base = TwoTextures();
  const ByteVec good = fixture::BuildModelPackage(base);
  const u32 list = fixture::ArchiveChunkOffset(good, 1, 0);
  const u32 rec0 = list + fixture::TextureRecordOffset(*base.records, 0);
  const u32 rec1 = list + fixture::TextureRecordOffset(*base.records, 1);
  const u32 list_size = fixture::ArchiveChunkOffset(good, 2, 0) - list;  // chunks follow each other
  // Works on a fresh copy of the good image, so defects do not add up between cases. With bytes =
  // 2 only a 16-bit field changes and its neighbour keeps its value.
  auto patched = [&](u32 at, u32 value, u32 bytes = 4) {
    ByteVec b = good;
    std::memcpy(b.data() + at, &value, bytes);
    return b;
  };
  // The last name ("c.pvr", then its NUL and padding) runs to the chunk's end without a NUL.
  ByteVec unterminated = good;
  u32 list_bytes;
  std::memcpy(&list_bytes, good.data() + list + 4, 4);
  // The data end at list + 16 + list_bytes. Overwriting the last three bytes removes the
  // terminator while the chunk's size stays correct.
  std::memset(unterminated.data() + list + 16 + list_bytes - 3, 'x', 3);
  fixture::ModelPackage few_images = base;
  // Three FAT rows remain for two images.
  few_images.images->pop_back();
  struct Case {
    const char* what;
    ByteVec bytes;
  } cases[] = {
      {"name offset past the chunk", patched(rec1 + 8, list_size)},
      {"last name without its end inside the chunk", unterminated},
      {"entries offset past the chunk", patched(rec0, 0x10000)},
      {"entries over their own record", patched(rec1, 0)},
      {"FAT chunk entered again as a model",
       patched(ReadWord(good, 16 + 8 + 8 * 2), fixture::ArchiveChunkOffset(good, 3, 0))},
      {"nbTex too large", patched(rec1 + 4, 40, 2)},
      {"texture count too large", patched(list + 16, 9, 2)},
      {"texaddr past the FAT", patched(rec1 + 16, 3)},
      {"more FAT rows than images", fixture::BuildModelPackage(few_images)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(k.bytes);
    // Offsets come from the case's own bytes, since a package rebuilt with fewer images need not
    // be laid out like the good one.
    const u32 head = fixture::ArchiveChunkOffset(k.bytes, 0, 0);
    const u32 tex = fixture::ArchiveChunkOffset(k.bytes, 1, 0);
    const u32 end = fixture::ArchiveChunkOffset(k.bytes, 4, 0);  // lists: texture list, models, FAT, images
    const ByteVec header_before = tltest::Slice(img, head, 16 + 28);
    // Runs from the texture list up to the first image, so it takes in the models and the FAT as
    // well.
    const ByteVec tables_before = tltest::Slice(img, tex, end - tex);
    TlMultiModelData pkg;
    EXPECT_EQ(pkg.Load(img.Data()), 0);
    EXPECT_EQ(pkg.GetID(), 0xFFFFFFFFu);
    EXPECT_EQ(pkg.GetTexture(0), nullptr);
    EXPECT_EQ(tltest::Slice(img, head, 16 + 28), header_before);
    EXPECT_EQ(tltest::Slice(img, tex, end - tex), tables_before);  // records, names and rows
  }
}

TEST_F(ModelPackage, RowWhoseKeyNamesNoFileGetsItsOwnSurface) {
  fixture::ModelPackage p = TwoTextures();
  (*p.fat)[1].texImageInfo = 9;  // no name entry has key 9
  (*p.records)[0].names[1].texaddr = 1;
  const ByteVec bytes = fixture::BuildModelPackage(p);
  EeImage img(bytes);
  // The link lives outside the inner scope so that it outlasts the package and the two can be seen
  // releasing their surfaces separately.
  auto* link = new TlTextureNameFatLink;
  {
    TlMultiModelData pkg;
    // Set before Load, which enters the named rows while it builds the textures.
    pkg.SetTexFatLinkRoot(link);
    ASSERT_EQ(pkg.Load(img.Data()), 1);
    const u32 fat = fixture::ArchiveChunkOffset(bytes, 3, 0) + 16 + 4;
    EXPECT_EQ(img.Word(fat + 12 + 4), 0u);  // no name
    auto* own = ee::Ptr<VdTextureSurface>(img.Word(fat + 12 + 8));
    // Without a name the row still gets a surface: row 1 is the second surface of texture 0, hence
    // unit 1.
    EXPECT_EQ(own->_vd_texunit, pkg.GetTexture(0)->_vd_tu[1]);
    // Only the named rows entered the link.
    int entries = 0;
    for (TlTextureNameFat* e = link->GetTop(); e; e = e->GetNextLink()) {
      ++entries;
      EXPECT_NE(e->GetPVdTexSurf(), own);
    }
    // Rows 0 and 2 have names; row 1 does not.
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(Sys()->_vd_texture_count, 3u);
  }
  EXPECT_EQ(Sys()->_vd_texture_count, 2u);  // the package deleted its own surface
  // A link handed in from outside is not deleted with the package. Deleting it releases the two
  // named surfaces, taking the count from 2 to 0.
  delete link;
  EXPECT_EQ(Sys()->_vd_texture_count, 0u);
}

}  // namespace
