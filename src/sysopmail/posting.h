// Posting a text file as one private message into the configured message
// base: the door's fixed argument list, and the small importer behind it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Posts `textFileName` (the door passes "msgtxt.TMP") from sender to recipient
// with the subject into base type 1 Hudson / 2 JAM / 3 *.MSG (area number for
// Hudson, base path), addresses as typed ("zone:net/node.point"); the text file
// is gone afterwards. Shows nothing; true when every text was posted. A text
// not posted is kept (KeepUnpostedText); `baseLocked` tells whether that was
// because another program held the base's lock past the lock-wait limit.
bool PostSysopMessage(const std::string& textFileName, const std::string& senderName,
                      const std::string& recipientName, const std::string& subject,
                      uint8_t msgBaseType, uint8_t msgBaseArea, const std::string& msgBasePath,
                      const std::string& fromAddress, const std::string& toAddress,
                      bool* baseLocked = nullptr);

// The importer: switches "/X<value>" or "-X<value>" (A area, D destination,
// F sender, O origin, P private, S subject, T recipient) and a text-file name
// that may hold wildcards; posts every matching file as one message.
// True when every matching file was posted; `baseLocked` as above.
bool ImportMessageFiles(const std::vector<std::string>& args, bool* baseLocked = nullptr);

// Moves a text file left unposted by an earlier call into the door's unsent/
// (a file of its own, named by date, time, node and kind) and logs that name.
void KeepUnpostedText(const std::string& path);

// The area identifier for a configured base: "h" + three-digit board + path
// with a trailing "/", "j" + JAM base path, "f" + *.MSG directory with "/";
// empty for another base type.
std::string AreaIdentifier(uint8_t msgBaseType, uint8_t msgBaseArea, const std::string& msgBasePath);
