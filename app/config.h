// The chat's own configuration file, its taglines and its catalogue of photos.
#pragma once

struct ChatApp;
struct Door;

inline constexpr const char* CONFIG_FILE_NAME = "QUENDRIX.CFG";

// Reads QUENDRIX.CFG from the current directory: values stand at fixed line numbers.
void readConfig(Door& door, ChatApp& chat);
// Reads the tagline file named by taglinePath.
void loadTaglines(Door& door, ChatApp& chat);
// Lists the *.ANS files of photoDir in the directory's own order.
void scanPhotos(Door& door, ChatApp& chat);
