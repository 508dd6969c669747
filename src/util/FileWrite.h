#pragma once

#include <QByteArray>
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
// the same folder, which is flushed to the disk and only then renamed over path: an existing
// file is replaced by a complete one or stays as it was, and a failed write leaves no
// temporary file behind. An existing file's permissions are kept. Throws FileWriteError.
void WriteFileReplacing(const QString& path, const QByteArray& bytes);

// Whether new files can be made in folder now: it exists, and neither its permissions nor a
// read-only file system forbid writing (root included).
bool CanWriteInFolder(const QString& folder);
