// The keyboard decoder of the sysop's terminal: escape sequences of xterm,
// VT220-style terminals, tmux/screen and the Linux console turned into PC keys
// (character, or 0 + scan code), and the sequence table that the caller's key
// decoder shares.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A PC keyboard key as the BIOS buffer holds it: ch != 0 a character; ch == 0
// an extended key with its scan code.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const PcKey&) const = default;
};

// Scan codes used by the programs.
constexpr uint8_t kScanF1 = 0x3B, kScanF10 = 0x44;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPgUp = 0x49, kScanPgDn = 0x51;
constexpr uint8_t kScanIns = 0x52, kScanDel = 0x53;
constexpr uint8_t kScanAltC = 0x2E, kScanAltH = 0x23, kScanAltJ = 0x24;
constexpr uint8_t kScanAltA = 0x1E;   // the sysop-away switch, Scroll Lock's stand-in

// Escape-sequence decoder, pure: bytes in, keys out, no byte lost or reordered.
struct KeyDecoder {
  std::string pending;     // bytes of an unfinished sequence
  int64_t pendingSinceMs = 0;
  bool afterCr = false;    // the last byte was CR: a following LF (or NUL) belongs to it
  bool escEndedRead = false;  // the pending ESC was the last byte of its read: a letter in a later read is no Alt key
};
constexpr int kLoneEscTimeoutMs = 40;
void KeyDecoderFeed(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out);
// Flushes an unfinished sequence once it is older than kLoneEscTimeoutMs.
void KeyDecoderTick(KeyDecoder& d, int64_t nowMs, std::vector<PcKey>& out);
// Marks the end of one read: an ESC that ends it was sent alone (a terminal
// sends Alt+letter in one write; an escape sequence split later still decodes).
void KeyDecoderEndOfRead(KeyDecoder& d);
// Milliseconds until KeyDecoderTick would flush (-1: nothing pending).
int KeyDecoderTimeoutMs(const KeyDecoder& d, int64_t nowMs);
// PC scan code for Alt+letter (a-z), 0 for other characters.
uint8_t AltScanCode(uint8_t letter);
// One complete CSI or SS3 sequence (ESC included) as the key it stands for;
// {0,0} when it is no key. The caller's key decoder shares these forms.
PcKey DecodeKeySequence(std::string_view seq);

// The sequence table both decoders share. "CSI letter" and "SS3 letter"
// (modifier parameters aside) by their final letter; "CSI n ~" by n.
constexpr uint8_t kScanCentre = 0x4C;     // keypad 5 without Num Lock
constexpr uint8_t kScanF11 = 0x85, kScanF12 = 0x86;
struct KeySequenceKey {
  int key;        // the final letter, or the number before "~"
  uint8_t scan;
};
constexpr KeySequenceKey kKeySequenceLetters[] = {
    {'A', kScanUp},     {'B', kScanDown},       {'C', kScanRight},      {'D', kScanLeft},
    {'H', kScanHome},   {'F', kScanEnd},        {'E', kScanCentre},
    {'P', kScanF1},     {'Q', kScanF1 + 1},     {'R', kScanF1 + 2},     {'S', kScanF1 + 3},
};
constexpr KeySequenceKey kKeySequenceNumbers[] = {
    {1, kScanHome},       {7, kScanHome},       {4, kScanEnd},        {8, kScanEnd},
    {2, kScanIns},        {3, kScanDel},        {5, kScanPgUp},       {6, kScanPgDn},
    {11, kScanF1},        {12, kScanF1 + 1},    {13, kScanF1 + 2},    {14, kScanF1 + 3},
    {15, kScanF1 + 4},    {17, kScanF1 + 5},    {18, kScanF1 + 6},    {19, kScanF1 + 7},
    {20, kScanF1 + 8},    {21, kScanF1 + 9},    {23, kScanF11},       {24, kScanF12},
};
