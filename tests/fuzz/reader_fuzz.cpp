// The command reader and analyser on arbitrary bytes typed at the console,
// with "%" commands and macros, in front of an executor that only records
// what it is handed: no byte sequence faults, every list handed over is
// closed and its brackets and alternatives link forward inside it.
#include <cstdint>
#include <string>

#include "command/command_fixture.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace toxan;
using namespace toxan::test;

constexpr std::size_t kMostInput = 4096;

void checkList(CommandList& list) {
  if (list.cmdIndex != 0) return;
  if (list.listEnd < 2) toxan::fuzz::finding("a list without items handed over:\n" + list.dump());
  const CommandRecord& closing = list.record(list.listEnd);
  if (closing.code != ']' || closing.link != 0) toxan::fuzz::finding("no closing record:\n" + list.dump());
  for (int i = 1; i < list.listEnd; ++i) {
    const CommandRecord& r = list.record(i);
    bool forward = r.link > i && r.link <= list.listEnd;
    if ((r.code == '[' || r.code == '^') && !forward)
      toxan::fuzz::finding("a link out of its group:\n" + list.dump());
    if (r.code == ']' && list.record(r.link).code != '[')
      toxan::fuzz::finding("] without its [:\n" + list.dump());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMostInput) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  if (input.empty() || input.back() != '\n') input += '\n';
  CommandFixture f;
  f.files["sec"] = "xy\nzw\n";
  f.executor.check = checkList;
  f.type(input);
  f.runAll();
  if (f.stopped && fuzz::stoppedByFault()) fuzz::finding("fault report:\n" + f.errors());
  if (activeRoutineDepth() != 0) fuzz::finding("routines left active");
  return 0;
}
