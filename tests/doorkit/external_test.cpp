// Child programs: a protocol driver gets the caller link on standard input and
// output, never on standard error; the multitasker is plain DOS.
#include "doorkit/external.h"

#include <string>

#include "doorkit/keys.h"
#include "kitfixture.h"

namespace {

class ExternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    unsetenv("COMSPEC");
  }
};

TEST_F(ExternalTest, ProtocolDriverTalksOverTheLink) {
  kit::Caller caller;
  WriteStr("before ");
  caller.Type("abc\n");
  int rc = RunProtocolDriver("read x; echo got $x; echo secret >&2; exit 3");
  EXPECT_EQ(rc, 3);
  std::string sent = caller.Sent();
  EXPECT_EQ(sent.substr(0, 7), "before ");   // the door's output went out before the driver's
  EXPECT_NE(sent.find("got abc"), std::string::npos);
  EXPECT_EQ(sent.find("secret"), std::string::npos);
  // The link is the door's again afterwards.
  WriteStr("after");
  EXPECT_EQ(caller.Sent(), "after");
  caller.Type("k");
  WaitForKeyEvent(1000);
  EXPECT_EQ(GetKey(), 'k');
}

TEST_F(ExternalTest, PlainDosAndNoRelease) {
  MultitaskerType = 3;
  DetectMultitasker();
  EXPECT_EQ(MultitaskerType, 0);
  EXPECT_EQ(MultitaskerVersion, 0);
  ReleaseTimeSlice();
}

}  // namespace
