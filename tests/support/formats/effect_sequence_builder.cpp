#include "support/formats/effect_sequence_builder.h"

namespace fixture {

ByteVec SmallEffectRecordData(const SmallEffectRecord& r) {
  Bytes b;
  b.U32(r.local_id);
  const SmallEffectInfo& i = r.info;
  b.U32(static_cast<u32>(i.start_time));
  b.U32(static_cast<u32>(i.birth_interval));
  b.F32(i.birth_rate);
  b.U32(static_cast<u32>(i.inhibit_time));
  b.U32(static_cast<u32>(i.num_birth));
  b.F32(i.num_birth_tolerance);
  b.U32(static_cast<u32>(i.birth_toler_vector));
  b.U32(static_cast<u32>(i.life_time));
  b.F32(i.life_time_tolerance);
  b.U32(static_cast<u32>(i.life_toler_vector));
  b.U32(i.flags);
  b.U32(r.mom_num.value_or(static_cast<u32>(r.rows.size())));
  for (const MomentumRow& m : r.rows) {
    b.U32(static_cast<u32>(m.id));
    b.U32(0);
    b.U32(static_cast<u32>(m.start));
    b.U32(static_cast<u32>(m.end));
    b.U32(m.flags);
    b.U32(m.param_num.value_or(static_cast<u32>(m.params.size())));
    for (u32 p : m.params) b.U32(p);
  }
  return b.Data();
}

ByteVec BuildEffectSequence(const EffectSequence& s) {
  KdcaBuilder k;
  std::vector<ByteVec> records;
  for (const SmallEffectRecord& r : s.records) records.push_back(Chunk("TSSE", SmallEffectRecordData(r)));
  k.AddList(std::move(records));
  for (const SequenceList& l : s.lists) {
    Bytes b;
    switch (l.kind) {
      case SequenceList::kEffect: {
        const EffectRecord& e = l.effect;
        b.U32(static_cast<u32>(e.tle_id));
        b.U32(e.start_frame);
        b.U32(e.coord_mode);
        b.U32(e.option_flag);
        b.U32(e.coord_node);
        b.U32(e.sse_no);
        k.AddList({Chunk("TSGE", b.Data())});
        break;
      }
      case SequenceList::kEndCount:
        b.U32(static_cast<u32>(l.end_count));
        k.AddList({Chunk("TSCN", b.Data())});
        break;
      case SequenceList::kOther:
        b.U32(0);
        k.AddList({Chunk("TSXX", b.Data())});
        break;
    }
  }
  if (s.id) {
    Bytes extra;
    extra.U32(*s.id);
    k.SetHeaderExtra(extra.Data());
  }
  return k.Build();
}

ByteVec BuildEffectData(const std::vector<ByteVec>& sequences, const std::optional<std::vector<ByteVec>>& sources) {
  KdcaBuilder k;
  k.AddList(sequences);
  if (sources) k.AddList(*sources);
  return k.Build();
}

ByteVec BuildEffectPack(const std::vector<ByteVec>& chunks, u32 headsize) {
  ChunkWriter w("PECK", headsize);
  for (const ByteVec& c : chunks) w.Raw(c);
  return w.Finish();
}

}  // namespace fixture
