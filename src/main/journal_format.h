// The journal's file format: a fixed opening, then records, each with its
// length and a checksum, so that a file cut at any byte or with a damaged
// tail still reads as its longest valid prefix.
//
//   opening   8 bytes "TOXANJ1\n"
//   record    u32 payload length | u8 kind | payload | u32 CRC-32 of the
//             length, kind and payload (little-endian numbers)
//
// The kinds: the run's header (who writes, what input, the character model,
// the screen size), console input as it was read, the mark that what was
// read so far has been run (with the point where an interrupt stopped it),
// a new screen size, a secondary file loaded, and a take-over by a later
// run after a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toxan {

inline constexpr std::string_view kJournalOpening = "TOXANJ1\n";

enum class RecordKind : std::uint8_t {
  Header = 'H',
  Input = 'I',  // bytes as the console gave them
  Line = 'L',   // a line from the line editor
  Paste = 'P',  // a paste with line ends from the line editor
  Done = 'D',
  Geometry = 'G',
  Secondary = 'S',
  Resume = 'R',
};

// A file as the journal identifies it: where it lies and what it holds.
struct FileIdentity {
  bool known = false;  // a regular file that was there
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  std::uint64_t contentHash = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct ScreenSize {
  std::uint16_t width = 0, height = 0;
  bool operator==(const ScreenSize&) const = default;
};

struct JournalHeader {
  std::uint32_t owner = 0;  // the process that writes the journal
  bool utf8 = false;        // the character model of the run
  ScreenSize screen;
  FileIdentity input;
};

// A secondary file as %S loaded it; `unit` counts the units run before.
struct SecondaryLoad {
  std::size_t unit = 0;
  std::string name;
  FileIdentity file;
};

// A screen size that took effect before console byte `at` was read.
struct GeometryChange {
  std::uint64_t at = 0;
  ScreenSize screen;
};

// The mark after a unit of input: every console byte before `consumed` has
// been read and run; an interrupt stopped it at look `interruptLook` (0: none).
struct DoneMark {
  std::uint64_t consumed = 0;
  std::uint64_t interruptLook = 0;
};

// One record of console input, starting at byte `at` of all the input.
struct InputChunk {
  RecordKind kind = RecordKind::Input;
  std::string bytes;
  std::uint32_t lines = 0;  // a paste's
  std::uint64_t at = 0;
};

// What a journal holds, read as far as it is valid.
struct JournalContents {
  bool opened = false;  // the opening and a header were found
  JournalHeader header;
  std::uint32_t lastOwner = 0;     // the header's, or the last take-over's
  std::string input;               // the console bytes, in the order read
  std::vector<InputChunk> chunks;  // the same, as the records held them
  std::vector<DoneMark> units;     // in order
  std::vector<SecondaryLoad> secondaries;
  std::vector<GeometryChange> geometries;
  std::size_t validLength = 0;        // bytes of the file that read as valid
  std::size_t headerEnd = 0;          // where the first record after the header starts
  std::vector<std::size_t> unitEnds;  // where the record after each mark starts
};

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);
// A fast 64-bit hash of a text's content (not for security).
std::uint64_t contentHash(const std::uint8_t* bytes, std::size_t count, std::uint64_t seed = 0);

// Record encoders: the bytes to append.
std::string encodeRecord(RecordKind kind, std::string_view payload);
std::string headerRecord(const JournalHeader& header);
std::string inputRecord(std::string_view bytes);
std::string lineRecord(std::string_view bytes);
std::string pasteRecord(std::string_view bytes, std::uint32_t lines);
std::string doneRecord(const DoneMark& mark);
std::string geometryRecord(const ScreenSize& screen);
std::string secondaryRecord(std::string_view name, const FileIdentity& file);
std::string resumeRecord(std::uint32_t owner);

// Reads a whole journal file's bytes: the longest valid prefix, never
// anything after the first damaged record. A take-over record drops input
// read after the last mark before it (that unit never completed).
JournalContents parseJournal(std::string_view bytes);

// The bytes of the input after the last mark: the unit that was running.
std::string_view unfinishedInput(const JournalContents& contents);

}  // namespace toxan
