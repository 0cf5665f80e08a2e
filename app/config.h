// The chat's own configuration file, its taglines and its catalogue of photos.
#pragma once

struct Door;

inline constexpr const char* CONFIG_FILE_NAME = "QUENDRIX.CFG";

// Reads QUENDRIX.CFG from the current directory: values stand at fixed line numbers.
void readConfig(Door& door);
// Reads the tagline file named by taglinePath.
void loadTaglines(Door& door);
// Lists the *.ANS files of photoDir in the directory's own order.
void scanPhotos(Door& door);
