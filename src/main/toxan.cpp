#include "main/toxan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "display/terminal/terminal.h"
#include "main/editor.h"
#include "main/file_names.h"
#include "main/invocation.h"
#include "main/journal.h"
#include "main/loader.h"
#include "main/save.h"
#include "main/staged_file.h"
#include "main/start_notices.h"
#include "runtime/events.h"
#include "runtime/line_history.h"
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

// A name as it is typed to a shell: quoted when it holds anything else than
// letters, digits and the punctuation common in file names.
std::string shellWord(const std::string& name) {
  bool plain = !name.empty() && name.find_first_not_of(
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789._/:+-,=@%") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The one-name form on a file that is not there (a new file, or a typing
// slip): after the loader's reason, how to create it, when its directory
// is there to hold it.
void suggestCreating(const std::string& inputName, const std::string& typedName) {
  struct stat status;
  if (::lstat(inputName.c_str(), &status) == 0 || errno != ENOENT) return;
  if (::stat(directoryOf(inputName).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
  runtimeStreams().writeError("\nTo create it: toxan nul " + printableName(shellWord(typedName)) + "\n");
}

// Loads the input (stopping when it cannot be had) and returns the banner
// that announces the mode.
std::string loadAndAnnounce(FileRecord& inputFile, FileRecord& outputFile, bool singleFile, Memory& memory,
                            FileState& inputState) {
  if (nullOutputName(outputFile.name)) {
    CONNECTINPUT(inputFile, memory);
    if (inputFile.status != 0) stopRun();
    return std::string(bannerText("= Showing  ", inputFile.name).view());
  }
  inputFile.status = kEditRoomUnits;
  CONNECTINPUT(inputFile, memory, &inputState);
  if (inputFile.status != 0) {
    if (singleFile) suggestCreating(inputFile.name.str(), outputFile.name.str());
    stopRun();
  }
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
// The notices of the start follow it, on the same row or on lines of their own.
void showBanner(Terminal& terminal, std::string_view banner, const std::vector<std::string>& notices,
                bool onOwnScreen) {
  if (onOwnScreen) {
    terminal.setUpGeometry();
    terminal.AT(0, terminal.reportRow());
  } else {
    terminal.setTerminalKind(NOSCREEN);
    NEWLINES(kBannerLineEnds);
  }
  terminal.writeMessage(banner);
  for (const std::string& notice : notices) {
    if (onOwnScreen) {
      terminal.writeMessage("  " + notice);
    } else {
      NEWLINE();
      terminal.writeMessage(notice);
    }
  }
}

std::string_view bytesBetween(const Memory& memory, Pos from, Pos to) {
  return {reinterpret_cast<const char*>(memory.at(from)), static_cast<std::size_t>(to - from)};
}

// Text mode turned the LF line ends of a Linux file into CR LF: a script or
// a program that reads the file may no longer take it. Say so, and how the
// next run keeps LF.
void noteCrLfWritten(const FileRecord& outputFile) {
  std::string name = printableName(outputFile.name.view());
  runtimeStreams().writeError(name + ": written with CR LF line ends; " + name + ":b keeps LF\n");
}

// Writes the text as the two parts lie, the gap left open (closing it would
// move the whole upper part); a last line that had no LF in the file gets
// none again. `loaded` is the input as it was read: the save does not
// overwrite it if another program has changed it since.
SaveReport writeResult(const FileRecord& outputFile, const FileRecord& inputFile, const Memory& memory,
                       LoadedFile& loaded) {
  TextPieces text;
  text.add(bytesBetween(memory, outputFile.dataStart, outputFile.dataEnd));
  text.add(bytesBetween(memory, inputFile.dataStart, inputFile.dataEnd));
  if (inputFile.endedWithoutLf) text.dropFinalLf();
  runtimeStreams().flushOutput();
  return trySave(outputTarget(outputFile), text, &loaded);
}

// An interactive run that may change the text keeps a journal of what is
// typed. A journal left by a crash is replayed; one whose editor still runs
// stops this run before anything is shown.
JournalStart startJournal(const FileRecord& inputFile, const FileRecord& outputFile, const Memory& memory,
                          const FileState& inputState, CharacterSet characters) {
  if (outputFile.dataStart == kNull || ::isatty(STDIN_FILENO) != 1) return {};
  JournalRun run;
  run.outputPath = outputTarget(outputFile).path;
  std::string_view loaded = bytesBetween(memory, inputFile.dataStart, inputFile.dataEnd);
  run.input.known = inputState.known;
  run.input.device = inputState.device;
  run.input.inode = inputState.inode;
  run.input.size = static_cast<std::uint64_t>(inputState.size);
  run.input.modifiedSeconds = inputState.modified.tv_sec;
  run.input.modifiedNanoseconds = inputState.modified.tv_nsec;
  run.input.contentHash = contentHash(reinterpret_cast<const std::uint8_t*>(loaded.data()), loaded.size(),
                                      inputFile.endedWithoutLf ? 1 : 0);
  run.utf8 = characters.isUtf8();
  JournalStart start = Journal::begin(run);
  if (!start.errors.empty()) runtimeStreams().writeError(start.errors);
  if (start.refused) stopRun();
  return start;
}

// While a journal is replayed nothing is drawn; every way out of the editor
// draws and reports again.
struct ReplayQuiet {
  explicit ReplayQuiet(bool quiet) { runtimeStreams().discardOutput(quiet); }
  ~ReplayQuiet() { runtimeStreams().discardOutput(false); }
  ReplayQuiet(const ReplayQuiet&) = delete;
  ReplayQuiet& operator=(const ReplayQuiet&) = delete;
};

bool textIsWritten(const FileRecord& outputFile, bool singleFile) {
  return outputFile.dataStart != kNull && !(singleFile && outputFile.status == 0);
}

}  // namespace

int TOXAN(const std::vector<PString>& arguments, Console& console, CharacterSet characters) {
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
  JournalStart journal = startJournal(inputFile, outputFile, memory, inputState, characters);
  Journal* journaled = journal.journal.get();
  // A recovered run goes on in the character model of the run that crashed.
  if (journaled && journaled->recovering())
    characters = journaled->recoveredUtf8() ? CharacterSet::utf8() : CharacterSet::bytes();
  // A script's output is a file or a pipe, and a terminal without screen
  // control cannot show a window: line mode, as %D=0 gives, with the banner
  // on a line of its own.
  bool scripted = scriptedRun();
  bool lineMode = scripted || lineModeTerminal();
  std::int32_t terminalKind = lineMode ? NOSCREEN : Terminal(console).TERMTYPE();
  // Typed at a terminal, on the editor's own screen: the line is edited
  // by the editor, and earlier lines are kept.
  if (terminalKind != NOSCREEN && ::isatty(STDIN_FILENO) == 1)
    runtimeStreams().enableLineEditing(characters, LineHistory::defaultPath());
  // What the run prints on its way out comes after the screen is given back.
  HeldScreen screen(console, terminalKind != NOSCREEN);
  Terminal bannerTerminal(console);
  bannerTerminal.setCharacters(characters);
  // An edited text may have been kept by an earlier run that could not save.
  std::vector<std::string> notices;
  if (outputFile.dataStart != kNull) notices = rescueNotices(outputTarget(outputFile).path);
  if (!journal.notice.empty()) notices.push_back(journal.notice.substr(1));
  // With nothing to replay, the line that was running is still named.
  if (journaled && journaled->recovering() && !journaled->replaying())
    notices.push_back(journaled->recoveryNotice(false).substr(1));
  showBanner(bannerTerminal, banner, notices, screen.held());
  if (lineMode) NEWLINE();
  std::unique_ptr<JournalConsole> journalConsole;
  if (journaled) {
    journalConsole = std::make_unique<JournalConsole>(console, *journaled);
    runtimeStreams().setJournal(journaled);
  }
  Console& editorConsole = journalConsole ? static_cast<Console&>(*journalConsole) : console;
  EditorEnvironment environment{memory, editorConsole};
  environment.characters = characters;
  environment.journal = journaled;
  // The save runs at the close command, while the editor still holds the
  // text: a save that failed with nowhere to keep the text goes back to the
  // prompt, so that the user can make room or choose another way.
  LoadedFile loaded{inputFile.name.str(), inputState};
  SaveReport saved;
  bool written = false;
  environment.close = [&]() -> std::string {
    if (!textIsWritten(outputFile, singleFile)) return {};
    saved = writeResult(outputFile, inputFile, memory, loaded);
    written = true;
    if (saved.end != SaveEnd::Lost) return {};
    return " Not saved: " + saved.reason + "; nowhere to keep the text";
  };
  {
    ReplayQuiet quiet(journaled && journaled->replaying());
    EDI(kScreenWidth, kScreenHeight, terminalKind, outputFile, secondaryFile, inputFile, environment);
  }
  runtimeStreams().setJournal(nullptr);
  screen.release();
  if (singleFile && outputFile.status == 0) {
    printText(" File unchanged");
    SPACES(kUnchangedPadding);
    NEWLINE();
  }
  sayAndEnd(saved);
  if (saved.end != SaveEnd::Saved) stopRun();
  // The text is where it belongs: the journal has done its work.
  if (journaled) journaled->discard();
  if (written && !outputTarget(outputFile).binary && inputFile.lfLineEndsOnly) noteCrLfWritten(outputFile);
  // A script learns from the status whether every line did its work, as
  // from a line editor's; what is written does not depend on it.
  return scripted && environment.troubleReported ? 1 : 0;
}

}  // namespace toxan
