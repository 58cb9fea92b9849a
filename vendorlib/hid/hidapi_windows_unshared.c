/* hidapi's Windows backend, its source unchanged but for the two share flags of its one
   device open: the open shares the device with no other, so that while this library has a
   device open no other process, of any user, can open it as well. Its listing opens the
   devices without read or write access, which no sharing rule applies to. windows.h comes
   first, so that its inclusion in hid.c keeps these values. */
#include <windows.h>
#undef FILE_SHARE_READ
#undef FILE_SHARE_WRITE
#define FILE_SHARE_READ 0
#define FILE_SHARE_WRITE 0
#include "windows/hid.c"
