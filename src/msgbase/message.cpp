// The FidoNet address: comparing and writing it out.
#include "msgbase/message.h"

bool operator==(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

std::string AddressText(const FidoAddress& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  // Point 0 is left out, so 2:50/10.0 becomes "2:50/10", and ParseStoredAddress reads the missing
  // point back as 0.
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}
