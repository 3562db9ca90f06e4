// The text store driven through a small language of its walking and
// changing operations, with a plain string model beside it: after every
// operation the invariants hold and the text, the cursor and the line number
// agree with the model.
//
// Input: the loaded text up to the first "#", then one operation a byte:
//   r l  right, left          n p  next, previous line   P  previous line
//   i<c> insert byte c        b    break the line             with any input
//   x X  delete at, before    j    join the next line    c  CONSOLIDATE
//   S    SPLIT                w    switch inputs         s<text>|  take up a
//   I<text>|  insert the bytes of text (line ends too)   secondary text
//        after one SPLIT       u<c> up by 1 + c % 8 lines in one scan
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "store/store_driver.h"

namespace {

using namespace toxan;

constexpr std::size_t kMostInput = 4096;
constexpr std::size_t kRoom = 512;  // small, so that the store has to grow

// Performs the operation at the front of `ops` and removes it.
std::string perform(test::StoreDriver& driver, std::string_view& ops) {
  char op = ops.front();
  ops.remove_prefix(1);
  switch (op) {
    case 'r':
      driver.right();
      break;
    case 'l':
      driver.left();
      break;
    case 'n':
      driver.nextLine();
      break;
    case 'p':
      driver.previousLine();
      break;
    case 'P':
      driver.previousLine(true);
      break;
    case 'u':
      // Up by the count in the next byte (1 to 8 lines).
      if (ops.empty()) return "u";
      op = ops.front();
      driver.linesAbove(1 + static_cast<unsigned char>(op) % 8);
      ops.remove_prefix(1);
      return std::string("u") + op;
    case 'b':
      driver.breakLine();
      break;
    case 'x':
      driver.deleteAt();
      break;
    case 'X':
      driver.deleteBefore();
      break;
    case 'j':
      driver.join();
      break;
    case 'c':
      driver.consolidate();
      break;
    case 'S':
      driver.noteCarry();
      driver.store.SPLIT();
      break;
    case 'w':
      driver.switchInputs();
      break;
    case 'i':
      if (ops.empty()) return "i";
      op = ops.front();
      if (op == '\n') {
        driver.breakLine();  // a line end is never inserted as a plain byte
      } else {
        driver.insert(op);
      }
      ops.remove_prefix(1);
      return std::string("i") + op;
    case 'I': {
      std::size_t end = ops.find('|');
      std::string_view run = ops.substr(0, end);
      if (!run.empty()) driver.insertRun(run);
      ops.remove_prefix(end == std::string_view::npos ? ops.size() : end + 1);
      return "I" + std::string(run) + "|";
    }
    case 's': {
      std::size_t end = ops.find('|');
      std::string_view text = ops.substr(0, end);
      if (!text.empty()) driver.takeUpSecondary(text);
      ops.remove_prefix(end == std::string_view::npos ? ops.size() : end + 1);
      return "s" + std::string(text) + "|";
    }
    default:
      break;
  }
  return std::string(1, op);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMostInput) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t hash = input.find('#');
  std::string text(input.substr(0, hash));
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::string_view ops = hash == std::string_view::npos ? std::string_view() : input.substr(hash + 1);
  test::StoreDriver driver(text, kRoom);
  std::string done;
  while (!ops.empty()) {
    done += perform(driver, ops);
    std::string difference = driver.mismatch();
    if (!difference.empty()) {
      fuzz::finding(difference + " after " + fuzz::printable(done) +
                    "\nmodel: " + fuzz::printable(driver.model) +
                    "\nstore: " + fuzz::printable(driver.store.visibleText()));
    }
  }
  return 0;
}
