// Which descriptor is the caller's link: what the drop file names, checked
// against what the door really has, and the one log line that says why.
#pragma once
#include <string>

// Opens the link (or stays local) and sets Remote, Baud and the charset.
void ChooseLink();
// "Link: ..." for the log, set by ChooseLink.
const std::string& LinkChoiceText();
