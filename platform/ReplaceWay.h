// The one choice, for both programs, of how a file that is there gets its new bytes: in a new
// file that takes its place with all the old one has (CNewFile, CarryOver), or in the old file
// itself (CInPlaceWrite).
#pragma once

namespace FileReplace
{
class CFoundFile;
class CNewFile;

// Makes file beside found, given all that says who may read and write found (CarryOver): true.
// False, with nothing made, where found is to be written in place: it has more names than one
// (a new file would take only one of them), its folder takes no new file, or the user may not
// give the new file all the old one has (another user's file, a group the user is not in, an
// attribute the file system keeps from the new file).
bool MakeReplacement(const CFoundFile& found, CNewFile& file);

// Whether a replacement that failed with error is tried again in place, where the writer can
// give its bytes again: only a full disk (the new file needed room beside the old one, the old
// file's own room takes the bytes in place). DirFerry reads its source again; a save of the
// program writes its bytes into the new file as they are made and holds no second set of them,
// so it fails with the full disk as a save by rename does.
bool TryInPlaceAfter(int error, bool bytesCanBeGivenAgain);
} // namespace FileReplace
