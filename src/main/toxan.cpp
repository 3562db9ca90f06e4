#include "main/toxan.h"

#include <cstring>
#include <string>
#include <string_view>

#include "display/terminal/terminal.h"
#include "main/editor.h"
#include "main/file_names.h"
#include "main/invocation.h"
#include "main/loader.h"
#include "main/save.h"
#include "runtime/events.h"
#include "runtime/streams.h"
#include "store/memory.h"

namespace toxan {

namespace {

constexpr int kBannerLineEnds = 50;
constexpr int kEditRoomUnits = 100;
constexpr int kScreenWidth = 79;
constexpr int kScreenHeight = 25;
constexpr int kUnchangedPadding = 64;

// The usage text, as three strings.
constexpr const char* kUsage[] = {
    "Visual version of Brannock (BRNK):\n\n  TOXAN infile [outfile]\n\n",
    "  TOXAN nul newfile       to create newfile\n"
    "  TOXAN oldfile nul       view existing oldfile, don't modify\n",
    "  TOXAN oldfile           to modify existing oldfile\n"
    "  TOXAN oldfile newfile   read oldfile, edit into newfile\n\n"
    "You can use NUL: or NULL: in place of nul (case not significant).\n",
};

bool wantsUsage(const std::vector<PString>& arguments) {
  std::size_t count = arguments.size();
  return count < 2 || count > 3 || (count == 2 && arguments[1].view() == "/?");
}

// The banner is one string: a name too long for it is a string overflow.
PString bannerText(const char* opening, const PString& name) {
  PString banner = makeString(opening);
  appendString(PString::kCapacity, name, banner);
  return banner;
}

// Loads the input (stopping when it cannot be had) and returns the banner
// that announces the mode.
std::string loadAndAnnounce(FileRecord& inputFile, FileRecord& outputFile, bool singleFile, Memory& memory,
                            FileState& inputState) {
  if (NULL_(outputFile.name)) {
    CONNECTINPUT(inputFile, memory);
    if (inputFile.status != 0) stopRun();
    return std::string(bannerText("= Showing  ", inputFile.name).view());
  }
  inputFile.status = kEditRoomUnits;
  CONNECTINPUT(inputFile, memory, &inputState);
  if (inputFile.status != 0) stopRun();
  outputFile.dataStart = inputFile.block;
  outputFile.dataEnd = inputFile.dataEnd;
  if (NULL_(inputFile.name)) return std::string(bannerText("= Creating  ", outputFile.name).view());
  std::string banner(bannerText("= Editing  ", inputFile.name).view());
  // The output name follows the banner string, not in it.
  if (!singleFile) banner += "  to  " + std::string(outputFile.name.view());
  return banner;
}

// On a screen of the editor's own the banner stands in the last row, cut at
// the width, until the first report; in line mode it follows 50 line ends.
// Either way a name cannot drive the terminal.
void showBanner(Terminal& terminal, std::string_view banner, bool onOwnScreen) {
  if (onOwnScreen) {
    terminal.setUpGeometry();
    terminal.AT(0, terminal.reportRow());
  } else {
    terminal.terminalKind = NOSCREEN;
    NEWLINES(kBannerLineEnds);
  }
  terminal.writeMessage(banner);
}

std::string_view bytesBetween(const Memory& memory, Pos from, Pos to) {
  return {reinterpret_cast<const char*>(memory.at(from)), static_cast<std::size_t>(to - from)};
}

// Writes the text as the two parts lie, the gap left open (closing it would
// move the whole upper part); a last line that had no LF in the file gets
// none again. `loaded` is the input as it was read: the save does not
// overwrite it if another program has changed it since.
void writeResult(const FileRecord& outputFile, const FileRecord& inputFile, const Memory& memory,
                 const LoadedFile& loaded) {
  TextPieces text;
  text.add(bytesBetween(memory, outputFile.dataStart, outputFile.dataEnd));
  text.add(bytesBetween(memory, inputFile.dataStart, inputFile.dataEnd));
  if (inputFile.endedWithoutLf) text.dropFinalLf();
  runtimeStreams().flushOutput();
  if (!saveText(outputTarget(outputFile), text, &loaded)) stopRun();
}

}  // namespace

void TOXAN(const std::vector<PString>& arguments, Console& console, CharacterSet characters) {
  RoutineScope routine(Routine::TOXAN);
  FileRecord inputFile(Region::Main), outputFile(Region::Main), secondaryFile(Region::Secondary);
  Memory memory;
  if (wantsUsage(arguments)) {
    for (const char* part : kUsage) printText(part);
    stopRun();
  }
  bool singleFile = arguments.size() == 2;
  if (singleFile) {
    nameSingleFile(arguments[1], inputFile, outputFile);
  } else {
    inputFile.name = arguments[1];
    outputFile.name = arguments[2];
  }
  FileState inputState;
  std::string banner = loadAndAnnounce(inputFile, outputFile, singleFile, memory, inputState);
  // A script's output is a file or a pipe: line mode, as %D=0 gives, with
  // the banner on a line of its own in the log.
  bool scripted = scriptedRun();
  std::int32_t terminalKind = scripted ? NOSCREEN : Terminal(console).TERMTYPE();
  // What the run prints on its way out comes after the screen is given back.
  HeldScreen screen(console, terminalKind != NOSCREEN);
  Terminal bannerTerminal(console);
  bannerTerminal.characters = characters;
  showBanner(bannerTerminal, banner, screen.held());
  if (scripted) NEWLINE();
  EditorEnvironment environment{memory, console};
  environment.characters = characters;
  EDI(kScreenWidth, kScreenHeight, terminalKind, outputFile, secondaryFile, inputFile, environment);
  screen.release();
  if (singleFile && outputFile.status == 0) {
    printText(" File unchanged");
    SPACES(kUnchangedPadding);
    NEWLINE();
    outputFile.dataStart = kNull;
  }
  if (outputFile.dataStart != kNull) {
    writeResult(outputFile, inputFile, memory, LoadedFile{inputFile.name.str(), inputState});
  }
}

}  // namespace toxan
