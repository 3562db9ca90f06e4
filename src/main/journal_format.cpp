/*
 * Turns journal records into framed, checksummed bytes and reads a whole journal back into a
 * JournalContents. The record builders fill a payload through Writer and pass it to encodeRecord;
 * parseJournal checks the opening and the frames, and takeRecord applies the payloads in file
 * order. That order matters: the header comes first, and done marks, geometry changes and resumes
 * are judged against the input gathered so far. Parsing stops at the first record that fails, and
 * validLength then says how far the bytes were good.
 */
#include "main/journal_format.h"

#include <array>
#include <cstring>

namespace toxan {

namespace {

constexpr std::size_t kLengthBytes = 4;
// Also the size of the smallest record, 9 bytes with an empty payload, which is why parseJournal
// loops only while that many bytes remain.
constexpr std::size_t kFraming = kLengthBytes + 1 + 4;  // length, kind, checksum
// A record larger than this is damage, not data: a console read is at most a
// few kilobytes, and the header and file names are small.
constexpr std::uint32_t kLargestPayload = 1u << 24;

// Each entry is one byte value put through eight steps of the reflected CRC-32 polynomial, so that
// crc32 needs one lookup per byte.
std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Little-endian numbers in and out of byte strings.
class Writer {
 public:
  void u8(std::uint8_t v) { bytes += static_cast<char>(v); }
  void u16(std::uint16_t v) { number(v, 2); }
  void u32(std::uint32_t v) { number(v, 4); }
  void u64(std::uint64_t v) { number(v, 8); }
  // The length goes first so that another field can follow the text: "ab" becomes 02 00 00 00 61
  // 62.
  void text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    bytes += t;
  }
  std::string bytes;

 private:
  // Lowest byte first whatever the host's order: 0x1234 with count 2 gives 34 12.
  void number(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
};

// A read that runs short returns zero or an empty string and clears ok_ for good, so callers read
// all their fields first and ask complete() once at the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::uint64_t u64() { return number(8); }
  std::string text() {
    std::uint32_t n = u32();
    // at_ never passes the end of bytes_, so the subtraction cannot wrap.
    if (n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    std::string t(bytes_.substr(at_, n));
    at_ += n;
    return t;
  }
  // True when every read found its bytes and nothing is left over.
  bool complete() const { return ok_ && at_ == bytes_.size(); }

 private:
  std::uint64_t number(int count) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(count)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
    at_ += count;
    return v;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Order and widths must match readIdentity: one flag byte and six 64-bit numbers, 49 bytes in all.
// The signed times pass through unsigned and come back unchanged, negative ones included.
void writeIdentity(Writer& w, const FileIdentity& file) {
  w.u8(file.known ? 1 : 0);
  w.u64(file.device);
  w.u64(file.inode);
  w.u64(file.size);
  w.u64(static_cast<std::uint64_t>(file.modifiedSeconds));
  w.u64(static_cast<std::uint64_t>(file.modifiedNanoseconds));
  w.u64(file.contentHash);
}

FileIdentity readIdentity(Reader& r) {
  FileIdentity file;
  file.known = r.u8() != 0;
  file.device = r.u64();
  file.inode = r.u64();
  file.size = r.u64();
  file.modifiedSeconds = static_cast<std::int64_t>(r.u64());
  file.modifiedNanoseconds = static_cast<std::int64_t>(r.u64());
  file.contentHash = r.u64();
  return file;
}

void writeScreen(Writer& w, const ScreenSize& screen) {
  w.u16(screen.width);
  w.u16(screen.height);
}

ScreenSize readScreen(Reader& r) {
  ScreenSize screen;
  screen.width = r.u16();
  screen.height = r.u16();
  return screen;
}

// The caller makes sure that four bytes are there. parseJournal reads the stored checksum with it
// too.
std::uint32_t readLength(std::string_view bytes) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    n |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  return n;
}

// Takes one record's payload into the contents; false when it does not read
// as a record of its kind (the journal is then valid only before it).
bool takeRecord(JournalContents& contents, RecordKind kind, std::string_view payload) {
  Reader r(payload);
  if (!contents.opened && kind != RecordKind::Header) return false;
  switch (kind) {
    case RecordKind::Header: {
      if (contents.opened) return false;
      JournalHeader& header = contents.header;
      header.owner = r.u32();
      header.utf8 = r.u8() != 0;
      header.screen = readScreen(r);
      header.input = readIdentity(r);
      if (!r.complete()) return false;
      contents.opened = true;
      contents.lastOwner = header.owner;
      return true;
    }
    case RecordKind::Input:
    case RecordKind::Line:
      // The last field is taken before the append below, so it is the offset of the chunk's first
      // byte within the whole input.
      contents.chunks.push_back({kind, std::string(payload), 0, contents.input.size()});
      contents.input += payload;
      return true;
    case RecordKind::Paste: {
      std::uint32_t lines = r.u32();
      // The min keeps substr from throwing on a payload shorter than the line count; the next line
      // then refuses it.
      std::string bytes(payload.substr(std::min<std::size_t>(4, payload.size())));
      if (payload.size() < 4) return false;
      contents.chunks.push_back({kind, bytes, lines, contents.input.size()});
      contents.input += bytes;
      return true;
    }
    case RecordKind::Done: {
      DoneMark mark;
      mark.consumed = r.u64();
      mark.interruptLook = r.u64();
      std::uint64_t previous = contents.units.empty() ? 0 : contents.units.back().consumed;
      // Marks must grow and stay within the input: with 10 bytes read and the last mark at 6, 7 to
      // 10 are accepted, 6 and 11 are not. unfinishedInput relies on this.
      if (!r.complete() || mark.consumed <= previous || mark.consumed > contents.input.size()) return false;
      contents.units.push_back(mark);
      return true;
    }
    case RecordKind::Geometry: {
      GeometryChange change{contents.input.size(), readScreen(r)};
      if (!r.complete()) return false;
      contents.geometries.push_back(change);
      return true;
    }
    case RecordKind::Secondary: {
      SecondaryLoad load;
      // The running unit has no done mark yet, so the count of finished units is its index.
      load.unit = contents.units.size();
      load.name = r.text();
      load.file = readIdentity(r);
      if (!r.complete()) return false;
      contents.secondaries.push_back(std::move(load));
      return true;
    }
    case RecordKind::Resume: {
      std::uint32_t owner = r.u32();
      if (!r.complete()) return false;
      // The unit that was running when the earlier run ended never completed.
      std::uint64_t done = contents.units.empty() ? 0 : contents.units.back().consumed;
      // With the last mark at 10 and chunks at 0, 6 and 14, the input is cut to 10 bytes, the
      // chunk at 14 goes and the one at 6 keeps 4 bytes. Whole chunks go first, so the last one
      // left starts before the mark and the subtraction below cannot wrap.
      contents.input.resize(done);
      std::erase_if(contents.chunks, [&](const InputChunk& c) { return c.at >= done; });
      if (!contents.chunks.empty() && contents.chunks.back().at + contents.chunks.back().bytes.size() > done)
        contents.chunks.back().bytes.resize(done - contents.chunks.back().at);
      std::erase_if(contents.secondaries,
                    [&](const SecondaryLoad& s) { return s.unit >= contents.units.size(); });
      // A change exactly at the mark stays, since no dropped input came before it.
      std::erase_if(contents.geometries, [&](const GeometryChange& g) { return g.at > done; });
      contents.lastOwner = owner;
      return true;
    }
  }
  // Reached for a kind byte that matches no case; parsing ends there.
  return false;
}

}  // namespace

// Inverting on entry and exit lets a result be passed back in as crc: the checksum of "ab" is that
// of "b" continued from that of "a".
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = crcTable();
  crc = ~crc;
  for (char b : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Eight bytes at a time, each word mixed by a multiply and a shift.
std::uint64_t contentHash(const std::uint8_t* bytes, std::size_t count, std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  // The count goes into the start value because the tail is padded with zeros: the bytes 1 and 1,
  // 0 give the same tail and differ only here.
  std::uint64_t h = seed ^ (count * kMultiplier);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    // memcpy because bytes + i need not be aligned for a 64-bit read.
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i + k < count; ++k) tail |= std::uint64_t{bytes[i + k]} << (8 * k);
  h = (h ^ tail) * kMultiplier;
  return h ^ (h >> 32);
}

// The checksum covers length, kind and payload. A payload above kLargestPayload must not be
// passed, as parseJournal would stop at it.
std::string encodeRecord(RecordKind kind, std::string_view payload) {
  Writer w;
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.u8(static_cast<std::uint8_t>(kind));
  w.bytes += payload;
  w.u32(crc32(w.bytes));
  // bytes is a member, not a local variable, so without the move it would be copied.
  return std::move(w.bytes);
}

std::string headerRecord(const JournalHeader& header) {
  Writer w;
  w.u32(header.owner);
  w.u8(header.utf8 ? 1 : 0);
  writeScreen(w, header.screen);
  writeIdentity(w, header.input);
  return encodeRecord(RecordKind::Header, w.bytes);
}

std::string inputRecord(std::string_view bytes) { return encodeRecord(RecordKind::Input, bytes); }

std::string lineRecord(std::string_view bytes) { return encodeRecord(RecordKind::Line, bytes); }

// The pasted bytes need no length of their own: they run to the end of the payload.
std::string pasteRecord(std::string_view bytes, std::uint32_t lines) {
  Writer w;
  w.u32(lines);
  w.bytes += bytes;
  return encodeRecord(RecordKind::Paste, w.bytes);
}

std::string doneRecord(const DoneMark& mark) {
  Writer w;
  w.u64(mark.consumed);
  w.u64(mark.interruptLook);
  return encodeRecord(RecordKind::Done, w.bytes);
}

std::string geometryRecord(const ScreenSize& screen) {
  Writer w;
  writeScreen(w, screen);
  return encodeRecord(RecordKind::Geometry, w.bytes);
}

std::string secondaryRecord(std::string_view name, const FileIdentity& file) {
  Writer w;
  w.text(name);
  writeIdentity(w, file);
  return encodeRecord(RecordKind::Secondary, w.bytes);
}

std::string resumeRecord(std::uint32_t owner) {
  Writer w;
  w.u32(owner);
  return encodeRecord(RecordKind::Resume, w.bytes);
}

JournalContents parseJournal(std::string_view bytes) {
  JournalContents contents;
  if (bytes.substr(0, kJournalOpening.size()) != kJournalOpening) return contents;
  std::size_t at = kJournalOpening.size();
  contents.validLength = at;
  while (bytes.size() - at >= kFraming) {
    std::uint32_t length = readLength(bytes.substr(at));
    // The length is checked before anything is cut out by it; a last record written only in part
    // ends the parse here.
    if (length > kLargestPayload || bytes.size() - at - kFraming < length) break;
    // For a 5-byte payload this is 10 bytes, the checksum follows at 10 and the next record starts
    // at 14.
    std::string_view framed = bytes.substr(at, kLengthBytes + 1 + length);
    std::uint32_t stored = readLength(bytes.substr(at + framed.size()));
    if (crc32(framed) != stored) break;
    auto kind = static_cast<RecordKind>(static_cast<std::uint8_t>(framed[kLengthBytes]));
    if (!takeRecord(contents, kind, framed.substr(kLengthBytes + 1))) break;
    at += framed.size() + 4;
    contents.validLength = at;
    if (kind == RecordKind::Header) contents.headerEnd = at;
    if (kind == RecordKind::Done) contents.unitEnds.push_back(at);
    if (kind == RecordKind::Resume) contents.unitEnds.resize(contents.units.size());
  }
  return contents;
}

// The view points into contents.input, so it holds only while contents lives unchanged. With 14
// bytes read and the last mark at 10 it is the last 4.
std::string_view unfinishedInput(const JournalContents& contents) {
  std::size_t done = contents.units.empty() ? 0 : contents.units.back().consumed;
  return std::string_view(contents.input).substr(done);
}

}  // namespace toxan
