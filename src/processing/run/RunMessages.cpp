/*
 * Builds the texts a run shows the user: refusals about the output folder, the completion
 * question, the stop message, and the reasons for leaving single pictures. Each function only
 * formats text, except that MissingFileReason and the reasons below it look at the disk.
 * RunFinishedQuestion holds most of the logic: it picks the heading from how much was written and
 * gives the skipped, failed and damaged lists one shared limit of ten lines.
 */
#include "processing/run/RunMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QString NoOutputFolderMessage(const QString& folder) {
  // A blank or whitespace-only folder gets a message without a name, so no empty name appears in
  // it.
  if (folder.trimmed().isEmpty())
    return QStringLiteral("The output folder donot exists, Please create it firstly.");
  return QStringLiteral("The output folder %1 donot exists, Please create it firstly.")
      .arg(QDir::toNativeSeparators(folder));
}

QString CreateOutputFolderQuestion(const QString& folder) {
  return QStringLiteral("The output folder %1 does not exist.\r\nWould you like to create it?")
      .arg(QDir::toNativeSeparators(folder));
}

QString OutputFolderNotCreatedMessage(const QString& folder) {
  return QStringLiteral("Cannot create the output folder %1.")
      .arg(QDir::toNativeSeparators(folder));
}
const QString kSameAsSourceMessage =
    QStringLiteral("Please choose another folder to be different from source folder.");
// The completion question's two sentences; what went wrong in a run stands between them.
static const QString kRunFinishedLine =
    QStringLiteral("Congratulates, the batch process has finished!\r\n");
static const QString kOpenFolderLine = QStringLiteral("Would you like to open output folder? ");
// The plain question, returned unchanged by RunFinishedQuestion when there is nothing to report.
const QString kRunFinishedQuestion = kRunFinishedLine + kOpenFolderLine;

QString RunFinishedQuestion(const QStringList& failed, const QStringList& damaged, int pictureCount,
                            const QStringList& skipped, int written) {
  // Skipped pictures alone keep the plain question as long as something was written; written -1
  // (unknown) also counts as written here.
  if (written != 0 && failed.isEmpty() && damaged.isEmpty()) return kRunFinishedQuestion;
  constexpr int kListed = 10;
  QString text = kRunFinishedLine;
  // Counts come in the order skipped, then failed; damaged is left out, since nothing was written.
  // For example 4 skipped and 1 failed give "Nothing written: 4 skipped, 1 failed.", and no
  // skipped or failed gives "Nothing written.".
  if (written == 0) {
    // Nothing came of the run: it is no success to congratulate on.
    QStringList counts;
    if (!skipped.isEmpty()) counts << QStringLiteral("%1 skipped").arg(skipped.size());
    if (!failed.isEmpty()) counts << QStringLiteral("%1 failed").arg(failed.size());
    text = QStringLiteral("Nothing written");
    if (!counts.isEmpty()) text += QStringLiteral(": ") + counts.join(QStringLiteral(", "));
    text += QStringLiteral(".\r\n");
  }
  int room = kListed;
  // room is shared by all the lists in order. With 7 failed and 5 damaged: all 7 failed lines,
  // then 3 damaged lines and "... and 2 more."; any later list shows only its "more" line.
  const auto list = [&](const QStringList& lines) {
    for (const QString& line : lines.mid(0, room)) text += line + QStringLiteral("\r\n");
    if (lines.size() > room)
      text += QStringLiteral("... and %1 more.\r\n").arg(lines.size() - room);
    // Clamped so a list longer than the room left does not drive room below zero.
    room = std::max(0, room - int(lines.size()));
  };
  // Skipped pictures are only listed when nothing was written.
  if (written == 0 && !skipped.isEmpty()) {
    text += skipped.size() == 1
                ? QStringLiteral("1 picture was skipped:\r\n")
                : QStringLiteral("%1 pictures were skipped:\r\n").arg(skipped.size());
    list(skipped);
  }
  if (!failed.isEmpty()) {
    text += QStringLiteral("%1 of %2 pictures could not be processed:\r\n")
                .arg(failed.size())
                .arg(pictureCount);
    list(failed);
  }
  if (!damaged.isEmpty()) {
    text += damaged.size() == 1
                ? QStringLiteral(
                      "1 picture was written from a damaged file, as far as it could "
                      "be read:\r\n")
                : QStringLiteral(
                      "%1 pictures were written from damaged files, as far as they "
                      "could be read:\r\n")
                      .arg(damaged.size());
    list(damaged);
  }
  return text + kOpenFolderLine;
}

QString RunStoppedMessage(const QString& cause) {
  return cause + QStringLiteral("\nThe batch process has been stopped.");
}

QString MissingFileReason(const QString& path) {
  // A replacement character in a name that does not exist means a name that could not be decoded.
  if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path))
    return QStringLiteral("Cannot open %1: the file name is not valid in the system's encoding.")
        .arg(path);
  if (QFileInfo(path).isDir()) return QStringLiteral("Cannot open %1: it is a folder.").arg(path);
  QFile file(path);
  // The path opens although it is neither a folder nor, by the caller's test, a file.
  if (file.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot open %1: it is not a file.").arg(path);
  // Otherwise the reason is the system's, as QFile reports it after the failed open.
  return QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
}

QString SkipAllReason(const QString& outputPath) {
  return QStringLiteral(
             "The output file %1 exists; existing files are skipped without asking "
             "(Skip All).")
      .arg(outputPath);
}

QString KeptRunFileReason(bool writtenByRun, bool ownSource, const QString& outputPath) {
  if (writtenByRun)
    return QStringLiteral(
               "%1 was written by this run for another picture, which Replace All does not "
               "replace.")
        .arg(outputPath);
  // Without writtenByRun, the reason depends on whether the clashing file is the picture's own
  // source.
  return ownSource
             ? QStringLiteral("%1 is the source file itself, which Replace All does not replace.")
                   .arg(outputPath)
             : QStringLiteral(
                   "%1 is another picture of this run, which Replace All does not replace.")
                   .arg(outputPath);
}
