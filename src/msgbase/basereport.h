// What reading a base back found: its live messages, and the errors,
// warnings and notes against its format's invariants; checking the texts for
// overlaps, and the listing msgbase-check prints.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/message.h"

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

// Where one message's text lies in its format's text file.
struct TextRange {
  uint64_t start, end;
  uint32_t num;
};
// An error for every two messages whose texts overlap (sorts `ranges`).
void CheckTextOverlaps(std::vector<TextRange>& ranges, std::vector<std::string>& errors);
// Consistent: no error, and with `strict` no warning either.
bool ReportIsClean(const BaseReport& report, bool strict);
// Human-readable listing of every message, then errors, warnings and notes.
std::string FormatReport(const BaseReport& report);
