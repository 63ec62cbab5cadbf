// Cost of posting one message into a large base against a base of ten
// messages: JAM with 100,000 and Hudson with 30,000 messages (target at most
// 1.5 times), a *.MSG directory of 10,000 files (target at most 3 times).
// Prints the median time per post and the ratios.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/formats.h"
#include "msgbase/hudson.h"
#include "msgbase/jam.h"

namespace {

// Each base is built twice, small and large, as raw files in a fresh temporary directory, and then
// posted into through the message base calls. The Make functions assemble whole files in memory
// before writing them, so building is quick and stays outside the timing. Compare then alternates
// TimePost between the two sizes and judges the ratio of the medians, and main combines the
// verdicts into the exit code. Posts are not undone, so both bases grow by kRounds messages while
// they are measured.
constexpr int kRounds = 40;

// Checks fclose too, since buffered bytes may reach the file only then. Any failure ends the
// program, so a truncated base is never timed.
void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void Append(std::vector<uint8_t>& v, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}

// A JAM area of `n` messages, written directly (the kit would fsync each).
void MakeJam(const std::string& base, uint32_t n) {
  // The area header's space is reserved first, so jhr.size() is a true file offset for every
  // message header added later.
  std::vector<uint8_t> jhr(kJamAreaHeaderSize, 0), jdt, jdx;
  std::memcpy(jhr.data(), "JAM\0", 4);
  PutU32(&jhr[kJaModCounter], n + 1);
  PutU32(&jhr[kJaActiveMsgs], n);
  PutU32(&jhr[kJaPasswordCrc], kJamNone);
  PutU32(&jhr[kJaBaseMsgNum], 1);
  for (uint32_t i = 0; i < n; ++i) {
    std::string text = "Message " + std::to_string(i) + "\rSecond line of the text.\r";
    std::string sub[3] = {"Sender " + std::to_string(i), "Sysop", "Subject " + std::to_string(i)};
    uint16_t ids[3] = {kJsSender, kJsReceiver, kJsSubject};
    // The header stores the total subfield length ahead of the subfields, so it is summed first: 8
    // bytes plus the text for each. Message 0 gives 16 + 13 + 17 = 46.
    size_t subLen = 0;
    for (const std::string& s : sub) subLen += 8 + s.size();
    uint8_t h[kJamMsgHeaderSize] = {};
    std::memcpy(h, "JAM\0", 4);
    PutU16(h + kJmRevision, 1);
    PutU32(h + kJmSubfieldLen, static_cast<uint32_t>(subLen));
    PutU32(h + kJmMsgIdCrc, kJamNone);
    PutU32(h + kJmReplyCrc, kJamNone);
    PutU32(h + kJmMessageNumber, i + 1);
    PutU32(h + kJmAttribute, kJamLocal);
    // Must be taken before this message's text is appended: message 0 has 35 bytes of text, so
    // message 1 gets offset 35.
    PutU32(h + kJmOffset, static_cast<uint32_t>(jdt.size()));
    PutU32(h + kJmTxtLen, static_cast<uint32_t>(text.size()));
    PutU32(h + kJmPasswordCrc, kJamNone);
    uint8_t x[8];
    PutU32(x, JamCrc("Sysop"));
    // Offset of the header about to be appended; adding the header first would make the index
    // point past it.
    PutU32(x + 4, static_cast<uint32_t>(jhr.size()));
    Append(jdx, x, 8);
    Append(jhr, h, sizeof h);
    for (int k = 0; k < 3; ++k) {
      uint8_t sf[8];
      PutU16(sf, ids[k]);
      PutU16(sf + 2, 0);
      PutU32(sf + 4, static_cast<uint32_t>(sub[k].size()));
      Append(jhr, sf, 8);
      Append(jhr, sub[k].data(), sub[k].size());
    }
    Append(jdt, text.data(), text.size());
  }
  WriteFile(base + ".jhr", jhr);
  WriteFile(base + ".jdt", jdt);
  WriteFile(base + ".jdx", jdx);
  WriteFile(base + ".jlr", {});
}

// A Hudson base of `n` messages on board 1.
void MakeHudson(const std::string& dir, uint16_t n) {
  ::mkdir(dir.c_str(), 0755);
  std::vector<uint8_t> info(kHudsonInfoSize, 0), idx, to, hdr, txt;
  // Numbers run from 1 to n without gaps, so the highest number, the total and board 1's count are
  // all n; the lowest is 1, or 0 in an empty base.
  PutU16(&info[0], n ? 1 : 0);
  PutU16(&info[2], n);
  PutU16(&info[4], n);
  PutU16(&info[6], n);
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t h[kHudsonHdrSize] = {};
    PutU16(h + kHhMsgNum, static_cast<uint16_t>(i + 1));
    // One text block per message keeps header, index entry and block i in step.
    PutU16(h + kHhStartBlock, i);
    PutU16(h + kHhNumBlocks, 1);
    h[kHhMsgAttr] = kHudLocal;
    h[kHhBoard] = 1;
    PutPascal(h + kHhPostTime, 5, "14:07");
    PutPascal(h + kHhPostDate, 8, "03-05-24");
    PutPascal(h + kHhWhoTo, 35, "Sysop");
    PutPascal(h + kHhWhoFrom, 35, "Sender " + std::to_string(i));
    PutPascal(h + kHhSubject, 72, "Subject " + std::to_string(i));
    Append(hdr, h, sizeof h);
    uint8_t x[3];
    PutU16(x, static_cast<uint16_t>(i + 1));
    x[2] = 1;
    Append(idx, x, 3);
    // Copied from the finished header, length byte included, so both files hold the same name.
    Append(to, h + kHhWhoTo, kHudsonToIdxSize);
    uint8_t b[kHudsonBlockSize] = {};
    std::string text = "Message " + std::to_string(i) + "\r";
    PutPascal(b, 255, text);
    Append(txt, b, sizeof b);
  }
  WriteFile(dir + "/MSGINFO.BBS", info);
  WriteFile(dir + "/MSGIDX.BBS", idx);
  WriteFile(dir + "/MSGTOIDX.BBS", to);
  WriteFile(dir + "/MSGHDR.BBS", hdr);
  WriteFile(dir + "/MSGTXT.BBS", txt);
}

// A *.MSG directory of `n` files, 2.msg upwards.
void MakeFido(const std::string& dir, int n) {
  ::mkdir(dir.c_str(), 0755);
  std::vector<uint8_t> file(190, 0);
  std::memcpy(file.data(), "Sender", 6);
  std::memcpy(&file[36], "Sysop", 5);
  std::memcpy(&file[72], "Subject", 7);
  std::memcpy(&file[144], "05 Mar 24  14:07:09", 19);
  const char* text = "Some text.\r";
  // The extra byte is the string's NUL, which ends the message text.
  Append(file, text, std::strlen(text) + 1);
  for (int i = 0; i < n; ++i) WriteFile(dir + "/" + std::to_string(i + 2) + ".msg", file);
}

// Seconds for one post of the door's kind of message.
double TimePost(const std::string& id) {
  // Started before the open and read after the close, so work in either that grows with the base
  // counts too.
  auto t0 = std::chrono::steady_clock::now();
  MsgArea a;
  if (!MsgOpenArea(a, id)) {
    std::fprintf(stderr, "cannot open %s\n", id.c_str());
    std::exit(1);
  }
  MsgStartMessage(a);
  // The \x01 escape stops at M because that is no hex digit; a text starting with A to F would be
  // absorbed into it.
  MsgAddKludge(a, "\x01MSGID 2:5/7.1");
  MsgAddKludge(a, "\x01PID ORVEL 3.2");
  for (int i = 0; i < 20; ++i) MsgAddText(a, "A line of the message to the sysop, some seventy characters long ....");
  MsgSetFrom(a, "John Doe");
  MsgSetTo(a, "Sysop");
  MsgSetSubject(a, "Benchmark");
  MsgSetPrivate(a, true);
  MsgSetLocal(a, true);
  MsgSetDate(a, "03-05-24");
  MsgSetTime(a, "14:07:09");
  if (MsgWriteMessage(a) != 0) {
    std::fprintf(stderr, "post into %s failed\n", id.c_str());
    std::exit(1);
  }
  MsgCloseArea(a);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; with 40 it
// picks index 20, the upper of the two middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Alternates posts into the small and the large base; prints and returns the ratio.
bool Compare(const char* what, const std::string& small, const std::string& large, double target) {
  std::vector<double> s, l;
  // Alternating spreads changes in disk or machine load over both sizes instead of favouring one.
  for (int i = 0; i < kRounds; ++i) {
    s.push_back(TimePost(small));
    l.push_back(TimePost(large));
  }
  double ms = Median(s) * 1e3, ml = Median(l) * 1e3, ratio = ml / ms;
  std::printf("%-32s small %8.3f ms  large %8.3f ms  ratio %5.2f  (target <= %.1f) %s\n", what, ms, ml, ratio, target,
              ratio <= target ? "ok" : "OVER");
  // The result is the verdict, not the ratio; 2 ms against 3 ms gives 1.5 and still meets a target
  // of 1.5.
  return ratio <= target;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/msgbase-bench-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own terminating
  // NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string d = buf.data();
  std::printf("building bases in %s\n", d.c_str());
  MakeJam(d + "/jam10", 10);
  MakeJam(d + "/jam100k", 100000);
  MakeHudson(d + "/hmb10", 10);
  MakeHudson(d + "/hmb30k", 30000);
  MakeFido(d + "/msg10", 10);
  MakeFido(d + "/msg10k", 10000);
  bool ok = true;
  // The &= operator does not short-circuit, so later formats are still measured after a miss.
  ok &= Compare("JAM 100,000 vs 10", "j" + d + "/jam10", "j" + d + "/jam100k", 1.5);
  // Board 001 in the area id matches the board number MakeHudson stores in its headers and index.
  ok &= Compare("Hudson 30,000 vs 10", "h001" + d + "/hmb10/", "h001" + d + "/hmb30k/", 1.5);
  ok &= Compare("*.MSG 10,000 files vs 10", "f" + d + "/msg10/", "f" + d + "/msg10k/", 3.0);
  std::string cmd = "rm -rf '" + d + "'";
  // A failed removal is only reported; the exit code depends on the ratios alone.
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", d.c_str());
  return ok ? 0 : 1;
}
