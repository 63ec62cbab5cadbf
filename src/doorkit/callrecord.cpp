// The call record: what the drop file said and the door kit's working state.
#include "doorkit/callrecord.h"

DropInfo gDrop;
DoorState gDoor;
