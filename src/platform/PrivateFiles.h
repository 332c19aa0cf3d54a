#pragma once
// Files of the data folder that only the user who runs the program may read: setting.ini holds the
// remembered passwords' cipher texts, with which anyone logs in, and the caches hold the shop's
// templates and pictures. The folders are kept 0700, the files 0600, whatever the umask.
class QFileDevice;
class QString;

namespace tavrin::platform {

// Makes the folder (and its missing parents) and sets it to 0700; an existing folder is tightened.
bool MakePrivateFolder(const QString &path);
// Sets an open file (a QSaveFile before its commit, or a QFile) to 0600.
bool MakePrivateFile(QFileDevice &file);

} // namespace tavrin::platform
