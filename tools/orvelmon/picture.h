// `orvelmon png`: a picture of the next-caller message for the BBS's web page.
#pragma once
#include <string>
#include <vector>

// Takes the arguments after "png" (generation and output file) and returns
// the exit code (0 done, 1 failure with one line on stderr, 2 bad usage).
int PngCommand(const std::vector<std::string>& args);
