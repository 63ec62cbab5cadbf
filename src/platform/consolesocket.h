// The local console of a headless door on a Unix-domain socket, for the
// sysop tool orvelmon: one viewer at a time gets the renderer's output (a
// full repaint on attach, changes afterwards) and its keystrokes enter the
// door through a key decoder exactly as local keys do.
//
// Files, in a directory only the BBS's user may enter (0700):
//   <node>.sock    the socket (0600), <node> = ConsoleNodeName(node directory)
//   <node>.status  "key=value" lines about the node, replaced atomically
// Both are removed on every end of the door; a socket left by a killed door
// is found stale (nobody listens) and replaced.
//
// Frames both ways: one type byte, a 16-bit big-endian length, the payload.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Door to viewer.
constexpr char kFrameHello = 'H';     // attached; payload: the node name
constexpr char kFrameRefused = 'R';   // refused; payload: the reason, then the door closes
constexpr char kFrameScreen = 'D';    // terminal bytes to show
constexpr char kFrameShell = 'J';     // run the sysop's shell; payload: interpreter NUL directory
constexpr char kFrameShellEnd = 'X';  // the door ends: stop the shell
// Viewer to door.
constexpr char kFrameViewer = 'V';    // terminal: flags byte (1 UTF-8, 2 Linux console), cols, rows (16-bit each)
constexpr char kFrameKeys = 'K';      // bytes of one read from the viewer's keyboard
constexpr char kFrameShellDone = 'E'; // the shell has ended

constexpr uint8_t kViewerUtf8 = 1, kViewerLinuxConsole = 2;
constexpr size_t kMaxFramePayload = 65535;

constexpr const char* kConsoleSocketSuffix = ".sock";
constexpr const char* kConsoleStatusSuffix = ".status";
constexpr const char* kRefusedBusy = "Another viewer is attached to this node.";
constexpr const char* kRefusedUser = "Access denied: this console belongs to another user.";

// One frame as bytes.
std::string ConsoleFrame(char type, std::string_view payload);
// Takes the first complete frame off the front of `buf`; false when none is complete.
bool ConsoleNextFrame(std::string& buf, char& type, std::string& payload);

// Stable name of a node: the last component of its directory, "-", and eight
// hex digits of a hash of the whole path (two nodes named alike stay apart).
std::string ConsoleNodeName(const std::string& nodeDir);
// Makes `dir` (0700) when missing; true when it is a real directory owned by
// this user that nobody else may enter (group/other bits are taken away).
// `why` gets the reason of a refusal.
bool ConsolePrepareDirectory(const std::string& dir, std::string* why);
// Connects to the socket at `path` (any length); -1 with errno on failure.
int ConsoleConnect(const std::string& path);
// The user id of the other end of a connected Unix socket; -1 when unknown.
long ConsolePeerUid(int fd);

// Door side. Starts the server for the node in the current directory; false
// (and no console) when the directory is unsafe or another live door holds it.
bool ConsoleStart(const std::string& dir);
void ConsoleStop();                       // closes, removes socket and status file
bool ConsoleViewerAttached();
std::string ConsoleSocketPath();          // of the running server
// Accepts and reads what waits, without blocking (also called from TermPollInput).
void ConsolePoll();
// Runs the sysop's shell (the command interpreter) in the viewer's terminal:
// the viewer tool runs it there, in the door's current directory, and the
// door waits until it ends, the viewer goes or the caller hangs up. False
// when no viewer is attached.
bool ConsoleRunShell();
// Text of the status lines about the call (set by the door kit); published
// whenever it changes.
extern std::string (*gConsoleStatusSource)();
void ConsolePublishStatus();
