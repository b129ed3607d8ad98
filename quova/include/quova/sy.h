// Graphics-library system layer: replaceable memory hooks, the profiling timer, memory copies,
// and the library's start-up and exit.
#pragma once
#include "ee/types.h"

struct SyMallocIF {
  void* (*malloc)(unsigned int nbytes);
  void (*free)(void* ap);
  void* (*calloc)(unsigned int nobj, unsigned int size);
  void* (*realloc)(void* op, unsigned int nbytes);
};

// One record per block handed out by the default allocator, newest first.
struct mem_mng {
  u8* ptr;
  u32 size;
  mem_mng* next;
};

extern SyMallocIF sygMallocIF;
extern SyMallocIF* sygMallocIFPtr;

void cwInitSystem();
void cwExitSystem();

void syMallocInit();
void syMallocFinish();
SyMallocIF* syMallocChangeIF(SyMallocIF* mallocIF);
void* syMalloc(unsigned int nbytes);
void syFree(void* ap);
// Head of the default allocator's record list (for the memory display and tests).
const mem_mng* syMallocRecords();

void syMemCopy(void* dst, const void* src, int num);
void syMemCopy4(void* dst, const void* src, int num);
void* sySqStart(void* dstArray);

void syTmrInit();
void syTmrFinish();
unsigned int syTmrGetCount();
unsigned int syTmrDiffCount(unsigned int t1, unsigned int t2);
unsigned int syTmrCountToMicro(unsigned int t);
