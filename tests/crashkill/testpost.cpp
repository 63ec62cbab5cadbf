// orvel-testpost AREA-ID FIRST COUNT: posts COUNT test messages numbered from
// FIRST through the message-base kit, one after another, and prints
// "posted N" on standard output after each one the kit reports appended.
// The crash tests run it under the kill shim.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "msgbase/testbases.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
  for (int n = first; n < first + count; ++n) {
    if (testbases::PostOne(argv[1], n) != 0) return 1;
    std::string line = "posted " + std::to_string(n) + "\n";
    if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
  }
  return 0;
}
