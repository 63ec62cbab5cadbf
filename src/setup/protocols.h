// The protocol list with the upload switch, and the edit window of one slot.
#pragma once

void EditProtocols();
void EditProtocol(int slot);
void DrawProtocolList();
