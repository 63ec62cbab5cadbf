// The sysop's split-screen chat.
#pragma once
#include <cstdint>
#include <string>

void SysopChat(bool ansi);

// One half of the chat screen: rows First..Last, its own lines and cursor line.
struct ChatArea {
  int First = 2, Last = 11;
  uint8_t Colour = 14;
  std::string Lines[10];       // string[80] each, Lines[row - First]
  int Cur = 2;                 // current row (SysopLine / CallerLine)
};

struct ChatState {
  ChatArea Sysop{2, 11, 14, {}, 2};
  ChatArea Caller{13, 22, 3, {}, 13};
};
extern ChatState gChat;

// The steps of the chat, exposed so tests can drive the area rules directly.
void ChatStart();                          // bars, empty areas, cursors home
void ChatAreaKey(ChatArea& a, uint8_t key);   // Ctrl-R from gChat.Caller redraws both sides
void ChatRedraw(bool bothSides);           // Ctrl-R: both sides, or the local screen only
void ChatEnd();                            // "Chat mode ended."
