#pragma once

#include <QIODevice>
#include <QString>

// The --report file of a run: each line goes straight to the file (no buffer, so a killed run
// leaves every finished picture's line), and a write that fails says the system's reason ("No
// space left on device"), also for a write that the disk cut short, which a QFile reports
// without one ("Unknown error"). A failed write returns -1 with errorString() set.
class ReportFile : public QIODevice {
 public:
  ReportFile() = default;
  ~ReportFile() override;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates the file at path, or empties it; false with errorString() set.
  bool Create(const QString& path);
  const QString& Path() const { return FilePath; }

  // Flushes the file to the disk and closes it. Returns why it is not complete: earlier (the
  // reason of the first write that failed) when given, else what the flush or the close says;
  // empty when every line is in the file.
  QString Finish(const QString& earlier);

  bool isSequential() const override { return true; }
  void close() override;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  int Fd = -1;
  QString FilePath;
};
