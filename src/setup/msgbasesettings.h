// The message-base screen with its type pop-up, and the paging-hours screen.
#pragma once

void EditMsgBaseSettings();
void SelectMsgBaseType();
void EditPagingHours();
