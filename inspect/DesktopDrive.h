// Drive d: for a start from the desktop menu, where no terminal sets
// FREEZE_DRIVE_D: the station's saves then go to a folder of the user's
// data instead of failing.
#ifndef INSPECT_DESKTOPDRIVE_H
#define INSPECT_DESKTOPDRIVE_H

// When FREEZE_DRIVE_D is not set at all, sets it to $XDG_DATA_HOME/freeze/d
// (an unset or relative XDG_DATA_HOME means $HOME/.local/share) and makes
// its temp/ folder. A set FREEZE_DRIVE_D, even an empty one (no drive d:),
// is left as it is. A folder that cannot be made leaves the drive mapped:
// the save then reports that it cannot create its file, as for any drive
// without temp/.
void MapDriveDForDesktopStart();

#endif
