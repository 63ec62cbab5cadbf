// The sysop's hot keys: one table for the door's key input and the chat,
// and the reactions both share.
#pragma once
#include <cstdint>

enum class SysopAction : uint8_t { kChat, kHangUp, kShell, kMoreTime, kLessTime, kAway, kStatusPage };

struct SysopKey {
  uint8_t scan;             // the key, or the first of a row of keys (F1-F10)
  uint8_t lastScan;
  SysopAction action;
  uint8_t reply;            // what the door's key read answers for it
  bool inChat;              // the chat acts on it too; there the others do nothing
};

// The table's entry for an extended key, or null when it is no hot key.
const SysopKey* FindSysopKey(uint8_t scan);
// Carries out every reaction but the chat's start, which belongs to the key
// input (inside the chat the key does nothing).
void RunSysopKey(const SysopKey& k, uint8_t scan);
