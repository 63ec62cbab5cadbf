// The door's start-up, in its fixed order: the platform and the kit, the
// configuration, the drop file, the log, the checks of the sysop's own
// screen files, the refusal of callers without ANSI.
#include "door/startup.h"

#include <string>

#include "config/config.h"
#include "config/configload.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/fileexists.h"
#include "door/msgfiles.h"
#include "doorkit/ansi.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/callstart.h"
#include "doorkit/console.h"
#include "doorkit/droplines.h"
#include "doorkit/external.h"
#include "doorkit/linkchoice.h"
#include "doorkit/nodestatus.h"
#include "platform/dosfile.h"
#include "platform/link.h"
#include "platform/runerror.h"
#include "platform/text.h"
#include "platform/workdir.h"
#include "platform/terminal.h"

namespace {

bool CheckFailed = false;
bool FailureHeaderLogged = false;

void LogCheckFailure(const std::string& name, const char* usingDefault) {
  if (!FailureHeaderLogged) WriteLog("! Initialisation check failed, Reason:");
  WriteLog("? Could not find " + UpperCase(name) + usingDefault);
  FailureHeaderLogged = true;
  CheckFailed = true;
}

template <size_t N>
void SetKey(PString<N>& key, const char* value) { key.Set(value); }

}  // namespace

void RunStartUpChecks() {
  CheckFailed = false;
  FailureHeaderLogged = false;
  if (!FileExists(gConfig.MenuFile.Text() + ".*"))
    LogCheckFailure(gConfig.MenuFile.Text(), ", Using Default Menu");
  if (!FileExists(gConfig.HeaderFile.Text() + ".*")) {
    LogCheckFailure(gConfig.HeaderFile.Text(), ", Using Default Header");
    gConfig.OwnHeader = 0;
    gConfig.HeaderFile.Set("");
  }
  if (!FileExists(gConfig.FooterFile.Text() + ".*")) {
    LogCheckFailure(gConfig.FooterFile.Text(), ", Using Default Footer");
    gConfig.OwnFooter = 0;
    gConfig.FooterFile.Set("");
  }
  if (CheckFailed) WriteLog("- Please Check your config with ORVELCFG");
}

void ResetDefaultKeys() {
  if (!FileExists(gConfig.MenuFile.Text() + ".*")) {
    SetKey(gConfig.QuitKey, "Q");
    SetKey(gConfig.PageKey, "Y");
    SetKey(gConfig.WriteKey, "W");
    SetKey(gConfig.ReadKey, "R");
    SetKey(gConfig.UploadKey, "U");
    SetKey(gConfig.InfoKey, "P");
    SetKey(gConfig.LogoffKey, "G");
    SetKey(gConfig.HelpKey, "?");
  }
  if (gConfig.QuitKey.IsEmpty()) SetKey(gConfig.QuitKey, "Q");
}

void TakeDoorArgument(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0') return;
  std::string arg = argv[1];
  std::string dir = arg;
  // A drop file's path: its directory, and the file itself for the reader.
  if (!DosIsDirectory(arg)) {
    size_t slash = arg.rfind('/');
    dir = DosDirectoryOf(arg);
    SetDropFilePath(arg.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  std::string why;
  if (!ChangeWorkDirectory(dir, why)) StderrLine("orvel: cannot change to " + dir + ": " + why);
}

void DoorStartUp() {
  // The sysop's terminal, unless standard input (the caller's link) is it.
  // The door draws on a screen of its own, so every end leaves the terminal
  // as it was.
  gTermOwnScreen = true;
  TermOpen(0);
  InstallAnsiDevice();
  InitDoorKit();
  gProgramTag = kProgramTag;
  AbortOnConfigProblem = true;
  DetectMultitasker();
  if (MultitaskerType > 1) ReleaseTimeSlice();
  ClearScreen();
  LoadConfig();
  gLocalEndLineLog = WriteEndLineToLog;   // a later start-up failure goes to the configured log
  gDoor.DropFileType = gConfig.DropFileType;
  if (gConfig.DropFileType == 2) gDoor.DoorSysMode = true;
  // DOOR.SYS and DOOR32.SYS name no BBS (BBSDEV.DRP may): the configured name stands in.
  if (gConfig.DropFileType >= 2 && gConfig.DropFileType <= 4) gDrop.SystemName = gConfig.BbsName.Text();
  gOriginAddressText = gConfig.FromAddress.Text();
  gAddressPairText = gConfig.FromAddress.IsEmpty()
                         ? std::string()
                         : gConfig.FromAddress.Text() + " " + gConfig.ToAddress.Text();
  OpenCall();
  // In local mode standard input is no link, so the terminal is the sysop's.
  // A closed terminal then ends it through the hang-up path.
  if (!gDoor.Remote) {
    LinkCatchSignals();
    if (!gTerm.present && TermOpen(-1)) TermRepaintAll();
  }
  StartNodeConsole();  // headless: the local console on the node's socket
  SetColor(15, 0);
  WriteLog("\xFE ORVEL Starting");
  WriteLog("\xFE Initializing");
  WriteLog("  " + LinkChoiceText());
  RunStartUpChecks();
  LogMissingSlotDirectories();
  if (!gDoor.Ansi) {
    SetColor(12, 0);
    WriteLine("This door allows only Ansi Enabled");
    WriteLine("Returning you to BBS");
    WaitSeconds(2);
    EndDoor(0);
  }
  WriteLog("  " + gDrop.UserFullName + " From " + gDrop.UserLocation + " is using this door");
  ResetDefaultKeys();
  SetColor(7, 0);
  ClearScreen();
  gDoor.StatusPage = 1;
  gDoor.StatusTitle = (std::string(kProgramTitle) + kStatusCredit).substr(0, 79);
}
