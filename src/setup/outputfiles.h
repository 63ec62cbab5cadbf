// The "Ansis to Create" screen and the edit window of one output slot.
#pragma once

void EditOutputFiles();
void EditOutputSlot(int slot);
void DrawOutputList();
