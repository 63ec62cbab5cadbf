// The next-caller message slots and their history. Every new message (typed,
// uploaded or restored) is written to all its slots as one transaction under
// one lock: every temporary file first, renames only when all were written,
// then the new files are stored byte for byte as one generation in
// `history/` of the door's directory, with one line per generation in
// history/index.txt. Shared by the door and the sysop's orvelmon.
#pragma once
#include <string>
#include <vector>

constexpr int kSlotCount = 10;
constexpr int kHistoryKeep = 100;           // generations kept
constexpr int kSlotLockWaitMs = 30000;      // the lock is held for milliseconds; longer means a stuck holder
constexpr const char* kHistoryDirName = "history";
constexpr const char* kHistoryIndexName = "index.txt";
constexpr const char* kSlotLockName = "msgslots.lck";
constexpr const char* kHowTyped = "typed";
constexpr const char* kHowBefore = "found";   // the message that stood before the first recorded save
constexpr const char* kSysopAuthor = "Sysop";

// One slot's message: its base name (N.ANS / N.asc) and contents.
struct SlotMessage {
  int slot = 0;              // 1..10
  std::string base;          // OutputFile of the slot
  std::string ans, asc;
  bool hasAns = true, hasAsc = true;
  bool writeAsc = true;      // false for an upload: the .asc stays as it is
};

// One index line.
struct HistoryEntry {
  long number = 0;
  std::string when;          // yyyy-mm-dd hh:mm:ss
  std::string node;          // the node directory's name
  std::string caller;        // empty: not known
  std::string location;
  std::string how;           // "typed", "uploaded (Zmodem)", "restored 3", "found"
  std::string firstLine;     // first line of the text
  std::vector<int> slots;
};

struct SlotWriteResult {
  bool saved = false;
  int failedSlot = 0;         // the slot whose file could not be written
  std::string failedFile;
  std::string why;            // reason of the failure
  std::string historyTrouble; // non-empty: the history could not be written (the save stands)
  long generation = -1;       // number given to the new generation
};

std::string HistoryDirectory();   // DoorDirectory() + "history/"

// Writes `msgs` to their slots and records them as a generation made by
// `author` (number, when and slots filled in here). `whileWaiting` is called
// while another program holds the slot lock (may be null).
SlotWriteResult WriteMessageSlots(std::vector<SlotMessage>& msgs, HistoryEntry author, void (*whileWaiting)());

// The generations, oldest first; empty when there is no index.
std::vector<HistoryEntry> ReadHistory();
// A generation's files (one SlotMessage per slot, base left empty).
bool LoadGeneration(const HistoryEntry& e, std::vector<SlotMessage>& msgs, std::string& why);
// One line of the index and back (fields are kept free of tabs and controls).
std::string FormatHistoryLine(const HistoryEntry& e);
bool ParseHistoryLine(const std::string& line, HistoryEntry& e);
// The first text line of a message, from its .asc (the line after the said
// line, else the first line with letters), without control characters.
std::string FirstMessageLine(const std::string& asc);
// A text without ANSI sequences and control characters (for index fields).
std::string PlainText(const std::string& s);
