// The one write over an existing file for both programs (Tessaro's saves and DirFerry's copies),
// without Qt: what a name leads to, the choice between a new file that takes the old one's place
// (CNewFile, the one way both programs make and place a new file) and a write into the old file
// itself, the carrying of who may read and write it, the byte copy that keeps a source's holes,
// and the write in place with its kept copy, its put-back and the recovery after a killed save.
//
// A target is opened through the kernel's own walk of the path the caller named (an O_PATH
// open), so the kernel's protection of links in shared folders holds as for the plain write;
// every later step works on the file that open found: its folder is opened by the file's own
// name and checked to hold that file, and a rename checks that the name still leads to it.
//
// A write in place holds an exclusive lock on the file (an open file description lock) from its
// Begin to its end; a second one waits at most 2 s for it. Before the first byte changes the old
// bytes are copied into a file of the user's own that survives a restart (SaveCopyFolder, one
// for each program), synced, with a record of the file they belong to (its path, device, inode,
// generation, old size and mode), and room is reserved for the new bytes. The new bytes then go
// straight into the file, the record saying before each piece where it lies, how long it is and
// the checksum of each of its pages, and after it that it is in; the file is cut to exactly the
// new size and synced, and the copy goes. A failure at any step puts every old byte back from the
// copy; where that fails too, the copy stays and KeptCopy names it. PutBackInterruptedSaves, run
// at each start of either program, puts back what a killed save of that program left, into a
// file only that is exactly as the save left it, page for page.
//
// The units, each with its own header: the walk of a path (FoundFile.h), the byte copier that
// keeps holes (CopyData.h), owner and attributes (CarryOver.h), the new file (NewFile.h), the
// save record and the start's check of a file against it (SaveRecord.h), the copies' folder
// (SaveCopyFolder.h), the write in place (InPlaceWrite.h), the recovery at a start
// (InterruptedSaves.h), the one choice of a new file or a write in place (ReplaceWay.h), and the
// test seam they all go through (FileReplaceSeam.h). This header gathers the ones callers use.
#pragma once

#include "platform/CarryOver.h"
#include "platform/CopyData.h"
#include "platform/FileReplaceSeam.h"
#include "platform/FoundFile.h"
#include "platform/InPlaceWrite.h"
#include "platform/InterruptedSaves.h"
#include "platform/NewFile.h"
#include "platform/ReplaceWay.h"
#include "platform/SaveCopyFolder.h"
