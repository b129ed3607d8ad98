// Harness: a controller script (`--input FILE`) parsed, then sampled on both ports at the frames
// its lines name and around them, as libpad samples it field by field.
#include <string>
#include <string_view>

#include "fuzz.h"
#include "iop/input_source.h"

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  iop::ScriptInputSource script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!script.Parse(text, &error)) {
    FUZZ_CHECK(!error.empty());     // a refusal names its line
    FUZZ_CHECK(script.EventCount() == 0);  // and keeps the previous (empty) script
    return 0;
  }
  // The fields each line names, read from its first digits, and their neighbours.
  iop::PadSample s;
  u64 field = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      field = field * 10 + static_cast<u64>(c - '0');
      digits = true;
      continue;
    }
    if (digits) {
      for (int port = 0; port < iop::kPadPorts; ++port) {
        for (u64 f : {field - 1, field, field + 1}) {
          script.Sample(port, f, &s);
          FUZZ_CHECK(static_cast<u8>(s.type) <= static_cast<u8>(iop::PadType::kDualShock2));
        }
      }
    }
    field = 0;
    digits = false;
  }
  script.Sample(0, ~u64{0}, &s);
  script.Sample(1, 0, &s);
  return 0;
}
