// Reading a whole base back and checking it against every invariant of its
// format: for tests and for the msgbase-check tool.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/area.h"

struct StoredMessage {
  uint32_t number = 0;
  int board = 0;                 // Hudson
  std::string from, to, subject;
  std::string date, time;        // as stored: Hudson MM-DD-YY / HH:MM, *.MSG DateTime text
  uint32_t dateWritten = 0;      // JAM
  uint32_t attr = 0, attr2 = 0;  // Hudson: MsgAttr | NetAttr << 8
  FidoAddress orig, dest;
  std::vector<std::string> lines;                        // stored text split at CR
  std::vector<std::pair<uint16_t, std::string>> subfields;  // JAM
  std::string fileName;          // *.MSG
};

struct BaseReport {
  MsgFormat format = MsgFormat::Hudson;
  std::vector<StoredMessage> messages;  // live messages in base order
  std::vector<std::string> errors;      // the base is inconsistent
  std::vector<std::string> warnings;    // tolerated in bases other tools wrote (errors when strict)
  std::vector<std::string> notes;       // left by an interrupted append, harmless to readers
  uint32_t activeCounter = 0;           // JAM ActiveMsgs / Hudson TotalMsgs
  uint32_t modCounter = 0;              // JAM
  uint32_t highCounter = 0;             // Hudson HighMsg
};

// Reads and checks the base of an area identifier (Hudson: only the board's
// messages are listed, the whole base is checked). False when the identifier
// is wrong; otherwise see report.errors.
bool CheckArea(const std::string& id, BaseReport& report);

// Where one message's text lies in its format's text file.
struct TextRange {
  uint64_t start, end;
  uint32_t num;
};
// An error for every two messages whose texts overlap (sorts `ranges`).
void CheckTextOverlaps(std::vector<TextRange>& ranges, std::vector<std::string>& errors);
void CheckHudsonBase(const std::string& dir, int board, BaseReport& report);  // board 0: all
void CheckJamBase(const std::string& basePath, BaseReport& report);
void CheckFidoDirectory(const std::string& dir, BaseReport& report);

// Consistent: no error, and with `strict` no warning either.
bool ReportIsClean(const BaseReport& report, bool strict);
// Human-readable listing of every message, then errors, warnings and notes.
std::string FormatReport(const BaseReport& report);
