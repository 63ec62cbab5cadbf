// The sysop's split-screen chat.
#pragma once

void SysopChat(bool ansi);
