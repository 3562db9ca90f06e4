/*
 * Wires the command classes to one shared text, reader and store, and plays the parts around them.
 * The constructor loads the text, then sets up store, terminal and window in that order. command()
 * types one line, and runAll() takes loop turns until the input is used up, closed or stopped. A
 * file named by a "%" command comes from an in-memory map through load(), and takeOutput() returns
 * only what was written since its last call.
 */
#include "command/command_fixture.h"

#include <cstring>

#include "support/loaded_text.h"

namespace toxan::test {

CommandFixture::CommandFixture(std::string_view text, CommandFixtureOptions options)
    : capture_(options.interactive),
      list(options.capacity),
      analyser({reader, list, terminal, modes, store}),
      special({reader, terminal, window, modes, store,
               RunFiles{outputFile, secondaryFile, inputFile, [this](FileRecord& record) { load(record); }}}),
      loop({reader, list, terminal, window, store}, analyser, special, executor) {
  if (options.screenOutput) runtimeStreams().attachConsoleOutput(screen.sink());
  std::size_t room = options.viewOnly ? 0 : 4096;
  loadText(memory, text, room, inputFile, outputFile, options.viewOnly);
  store.setUp(outputFile, secondaryFile, inputFile);
  terminal.setUpGeometry();
  terminal.setTerminalKind(options.terminalKind);
  window.setUp();
  window.setMonitorMode(options.monitorMode);
}

void CommandFixture::load(FileRecord& record) {
  std::string name = record.name.str();
  loadRequests.push_back(name);
  auto file = files.find(name);
  if (file == files.end()) {
    // The message goes to the error stream, so takeOutput() shows a test only the report that the
    // command itself writes.
    record.dataStart = record.dataEnd = record.block = kNull;
    record.status = 1;
    runtimeStreams().writeError("cannot open " + name + "\n");
    return;
  }
  Pos block = kNull;
  // The extra byte keeps the request above zero for an empty file, which then gets status 0 with
  // dataStart equal to dataEnd.
  memory.allocate(Region::Secondary, file->second.size() + 1, block);
  std::memcpy(memory.at(block), file->second.data(), file->second.size());
  record.block = record.dataStart = block;
  record.dataEnd = block + file->second.size();
  record.status = 0;
}

void CommandFixture::runAll() {
  // A line end handed back after a number is dropped at the top of the next
  // turn: the typed line is used up once sym is LF.
  while (!closed && !stopped && !(capture_.drained() && reader.sym == '\n')) {
    try {
      if (!loop.turn()) closed = true;
    } catch (const StopRun&) {
      stopped = true;
    }
  }
  runtimeStreams().flushOutput();
}

void CommandFixture::command(std::string_view line) {
  type(std::string(line) + "\n");
  runAll();
}

std::string CommandFixture::takeOutput() {
  runtimeStreams().flushOutput();
  std::string all = capture_.output();
  std::string fresh = all.substr(outputSeen_);
  outputSeen_ = all.size();
  return fresh;
}

std::string repeated(std::string_view piece, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

}  // namespace toxan::test
