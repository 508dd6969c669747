#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "util/Errors.h"

// An error writing a file. The text names the file and the system's own reason:
// "Cannot write /out/a.jpg: No space left on device".
class FileWriteError : public QuillomarError {
 public:
  // systemError is the system's error number (errno), 0 when the failure has none.
  FileWriteError(const QString& path, const QString& reason, int systemError = 0);

  const QString& Path() const noexcept { return FilePath; }
  const QString& Reason() const noexcept { return Why; }
  int SystemError() const noexcept { return Errno; }

 private:
  QString FilePath;
  QString Why;
  int Errno;
};

// Makes bytes the whole content of the file at path. The bytes go to a new temporary file in
// the same folder (".quillomar-" and 16 hexadecimal digits, ".tmp"; hidden, and locked while it
// is written), which is flushed to the disk and only then renamed over path: an existing file
// is replaced by a complete one or stays as it was, and a failed write leaves no temporary file
// behind. An existing file's permissions are kept. Throws FileWriteError.
void WriteFileReplacing(const QString& path, const QByteArray& bytes);

// Removes from folder the temporary files that WriteFileReplacing leaves when its program is
// killed half way: files of its own naming only, last changed before since, and not being
// written now (another program's write holds the lock on its file). Not its sub-folders.
// Returns how many were removed; a file that cannot be removed is left.
int RemoveLeftoverTemporaries(const QString& folder, const QDateTime& since);

// Whether new files can be made in folder now: it exists, and neither its permissions nor a
// read-only file system forbid writing (root included).
bool CanWriteInFolder(const QString& folder);
