// Service accessor functions of the file service, the background decoder, the string tables and
// the simple font. Without a GameSystem (or the service behind it) each answers its neutral value.
#pragma once
#include "ee/types.h"

class CompFile;
class TlMultiModelData;

// Queues a load of `name` in the root directory ("dir" is not used): the request id, -2 when the
// file is kept already (the variable is then set), -1 on failure.
s32 FileLoadRequest(const char* dir, const char* name, void** out);
// The same, and the loaded image stays registered under its name.
s32 FileLoadRequestKeepInfo(const char* dir, const char* name, void** out);
// 1 when the chunk container at the start of a loaded image (16-byte aligned) lies inside its
// `size` bytes: a model package reads only what its container declares, so a file must pass this
// before it is loaded.
int CheckContainerImage(const void* image, u32 size);
// The same for an image in a heap block, bounded by its image size (GetHeapImageSize).
int CheckContainerHeapImage(const void* image);
// Says that a loaded file's data was refused: "NAME was refused (damaged data)." (the loaders go
// on as their data errors say; this gives the user the file to look at).
void FileRefusedPrint(const char* name);
// Why a loaded package cannot be a picture package (its texture 0 is the picture; models or
// motions make it a character's or an area's package): the words said after the file's name, or
// null when it can.
const char* PicturePackageFault(const TlMultiModelData& package);
// Unfinished requests.
int RemainFileLoadCheck();
// 1 once the request has ended (loaded, or failed with a null image); 1 without a file service.
int CheckFileLoadEnd(u32 id);
// Blocking load of "\" followed by `name`: 1 with the image in *out, 0 (and *out null) otherwise.
int ZdfsFileLoad(const char* dir, const char* name, void** out);
// Registers an image in memory as a kept file under `name`; 1 or 0.
int AddFileInfo(const char* dir, const char* name, void** out, u32 size);
// Frees a kept file's image; 1 when one was found.
int DeleteCasheFile(const char* dir, const char* name);
// Aborts the pending kept requests of the file; 1 when one was aborted.
int AbortCasheFile(const char* dir, const char* name);
// Aborts the unfinished requests loading into `out`, so nothing is written there once its owner
// is gone; 1 when one was aborted.
int AbortFileLoadRequest(void** out);
void CleanCasheFileInfo();
// Queues a background decode of an archive entry into a new block: its id, -1 on failure.
u32 EntryBGDecode(CompFile* f, u32 entry, void** out);
// 1 once the decoder no longer holds the entry (done, or failed with a null block); 1 without a
// decoder.
int CheckBackGroundDecodeComplete(u32 id);

// The stationed archive "system.bda". Held already: *id = -1, *out = its image, 0. Otherwise it
// is requested from "/data" as a kept file: *id = the request id, 1. Without a GameSystem *id =
// -1 and 1.
int LoadStationedData(u32* id, void** out);
// Keeps the archive image and installs its entry "semap.bin" as the SE map (a missing or
// unreadable entry installs nothing and leaves the tables as they are), freeing the extracted
// copy: 1; 0 for a null image or without a GameSystem.
int SetStationedData(void* image);
void* GetStationedData();
// The heap copy of the archive's "cell0.cnk" (taken on first use), or 0.
void* GetStationedData_HPInfo();
// Free the copy / replace it by the given chunk: 1; 0 without a GameSystem.
int DeleteStationedData_HPInfo();
int SetStationedData_HPInfo(void* chunk);

// Registers a string table (the list takes the image): its handle; 0 for a null image.
u32 AddSot(void* table);
void DeleteSot(u32 handle);
const char* GetSotString(u32 id, u8 letter);
// One line of text with the simple font; 0.
int PrintSimpleTextLine(const char* text, f32 x, f32 y, int attr);
