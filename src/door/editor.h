// The next-caller message editor.
#pragma once

// The 14-line form, the editing loop and the save box; a saved message goes
// into the message files.
void EditMessage();
